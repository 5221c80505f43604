/*
 * Shows a framed text centred over a visible window and sets the wait cursor; the destructor
 * undoes both.
 */
#include "recovery/gui/WaitWindow.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

TWaitWindow::TWaitWindow(QWidget *over, const QString &text)
{
    if (!over || !over->isVisible())
        return;
    auto *frame = new QFrame(over, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    frame->setFrameShape(QFrame::Box);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(new QLabel(text));
    frame->adjustSize();
    frame->move(over->geometry().center() - frame->rect().center());
    frame->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Paints the frame before the caller's work blocks the event loop; user input stays queued.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_window = frame;
}

TWaitWindow::~TWaitWindow()
{
    // Nothing was shown, so there is no override cursor to pop.
    if (!m_window)
        return;
    QApplication::restoreOverrideCursor();
    delete m_window;
}
