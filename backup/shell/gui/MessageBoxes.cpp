/*
 * Runs every message box through one helper, Show, which the four public functions call with their
 * own icon, caption and buttons. Show records the text first, then either hands back an answer
 * stored in advance or opens a modal box and waits for the user. The stored answer and the last
 * text are file-wide statics, shared by all callers.
 */
#include "backup/shell/gui/MessageBoxes.h"

#include "common/Language.h"

namespace MessageBoxes {

static QMessageBox::StandardButton g_next = QMessageBox::NoButton;
static QString g_lastText;

static QMessageBox::StandardButton Show(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                        const QString &text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton def)
{
    g_lastText = text;
    // NoButton means that nothing is stored. A stored answer serves one box only: it is cleared
    // before the return, so the following box is shown again.
    if (g_next != QMessageBox::NoButton) {
        const auto answer = g_next;
        g_next = QMessageBox::NoButton;
        return answer;
    }
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setDefaultButton(def);
    return QMessageBox::StandardButton(box.exec());
}

void Error(QWidget *parent, const QString &text)
{
    Show(parent, QMessageBox::Critical, LangStr(QStringLiteral("Error"), QStringLiteral("strError")), text,
         QMessageBox::Ok, QMessageBox::Ok);
}

void Information(QWidget *parent, const QString &text)
{
    Show(parent, QMessageBox::Information,
         LangStr(QStringLiteral("Information"), QStringLiteral("strInformation")), text, QMessageBox::Ok,
         QMessageBox::Ok);
}

// No is the default button, so a plain Enter declines, and any result other than Yes counts as
// false.
bool Confirm(QWidget *parent, const QString &text)
{
    return Show(parent, QMessageBox::Question,
                LangStr(QStringLiteral("Confirmation"), QStringLiteral("strConfirmation")), text,
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

bool WarnQuestion(QWidget *parent, const QString &text)
{
    return Show(parent, QMessageBox::Warning,
                LangStr(QStringLiteral("Warning!"), QStringLiteral("strWarning")), text,
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

void SetNextAnswer(QMessageBox::StandardButton answer) { g_next = answer; }
QString LastText() { return g_lastText; }

} // namespace MessageBoxes
