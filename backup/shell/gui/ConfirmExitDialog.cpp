/*
 * Decides whether the program may exit, asking the user unless the setting has turned the question
 * off. Ask is the entry point: it checks the setting, takes an answer prepared by SetNextAnswer or
 * runs the dialog, and stores the check box after a Yes. The dialog itself just collects the
 * answer and does not touch the setting.
 */
#include "backup/shell/gui/ConfirmExitDialog.h"

#include "backup/config/Settings.h"
#include "common/Language.h"
#include "common/gui/TranslateForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <optional>

// Holds the prepared answer as (yes, dontShow) for the whole process; empty means that the dialog
// is shown.
static std::optional<std::pair<bool, bool>> g_next;

TConfirmExitDialog::TConfirmExitDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ConfirmExitDialog"));
    setWindowTitle(QStringLiteral("Brackenhold Shutdown"));
    auto *icon = new QLabel;
    const int s = style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(s, s));
    auto *text = new QLabel(
        QStringLiteral("If you exit Brackenhold it will not run any scheduled backups, except backups "
                       "scheduled using Microsoft Task Scheduler (if it's running).\n\n"
                       "Are you sure you want to exit?"));
    text->setObjectName(QStringLiteral("ConfirmText"));
    text->setWordWrap(true);
    text->setMinimumWidth(fontMetrics().averageCharWidth() * 50);
    m_dontShow = new QCheckBox(QStringLiteral("Don't show this message again"));
    m_dontShow->setObjectName(QStringLiteral("DontShowAgain"));
    auto *buttons = new QDialogButtonBox;
    QPushButton *yes = buttons->addButton(QStringLiteral("&Yes"), QDialogButtonBox::YesRole);
    buttons->addButton(QStringLiteral("&No"), QDialogButtonBox::NoRole);
    // Return answers Yes unless the focus is on another button.
    yes->setDefault(true);
    // Comparing with the Yes button settles the result, so No rejects. Closing the window or
    // pressing Escape rejects too and therefore counts as No.
    connect(buttons, &QDialogButtonBox::clicked, this,
            [this, yes](QAbstractButton *b) { b == yes ? accept() : reject(); });

    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(m_dontShow);
    lay->addWidget(buttons);
    TranslateForm(this);
}

bool TConfirmExitDialog::DontShowAgain() const { return m_dontShow->isChecked(); }

void TConfirmExitDialog::SetNextAnswer(bool yes, bool dontShow) { g_next = std::make_pair(yes, dontShow); }

bool TConfirmExitDialog::Ask(QWidget *parent)
{
    // This comes before the prepared answer is looked at, so such an answer stays in place for a
    // later call when the question is off.
    if (!Settings().StartupConfirmShutdown)
        return true;
    bool yes, dontShow;
    if (g_next) {
        std::tie(yes, dontShow) = *g_next;
        // A prepared answer serves one question; the next one shows the dialog again.
        g_next.reset();
    } else {
        TConfirmExitDialog d(parent);
        yes = d.exec() == QDialog::Accepted;
        // The dialog is a local object that outlives exec(), so its check box can still be read
        // here.
        dontShow = d.DontShowAgain();
    }
    // The setting is the reverse of the box: ticked stores false. After a No the tick is dropped,
    // so the question comes back next time.
    if (yes)
        Settings().StartupConfirmShutdown = !dontShow;
    return yes;
}
