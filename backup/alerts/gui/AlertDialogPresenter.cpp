/*
 * Runs each alert as a modal dialog and keeps its last position for the next one.
 */
#include "backup/alerts/gui/AlertDialogPresenter.h"

#include "backup/alerts/gui/AlertDialog.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

int TAlertDialogPresenter::Present(const QString &taskName, TAlertKind kind, TAlertButtons buttons,
                                   const QString &text)
{
    TAlertDialog dialog(taskName, kind, buttons, text);
    dialog.adjustSize();
    if (m_lastPos) {
        dialog.move(*m_lastPos);
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // adjustSize() above must come first, since centring uses the frame's size.
        QRect frame = dialog.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        dialog.move(frame.topLeft());
    }
    // The zero timer fires once exec() runs the event loop, when the dialog is shown.
    if (m_hook)
        QTimer::singleShot(0, &dialog, [this, &dialog] { m_hook(&dialog); });
    const int result = dialog.exec();
    m_lastPos = dialog.pos();
    return result;
}
