/*
 * Asks for a password and hands the typed text back through Password. The dialog does not judge
 * the text: OK accepts whatever was entered, even nothing, and the comparison is left to the
 * caller, who should read it only after the dialog was accepted.
 */
#include "backup/shell/taskprop/gui/PasswordForm.h"

#include "common/Language.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

TPasswordForm::TPasswordForm(const QString &reminder, QWidget *parent)
    : QDialog(parent)
    , m_reminder(reminder)
{
    setObjectName(QStringLiteral("PasswordForm"));
    setWindowTitle(tr("Enter password to continue"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("You need a password to make any modifications."), this));
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Password:"), m_password);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(this);
    auto *ok = buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ok"));
    // Makes Enter in the password field act as OK.
    ok->setDefault(true);
    buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("cancel"));
    buttons->addButton(tr("&Help"), QDialogButtonBox::HelpRole);
    // A button with ActionRole triggers neither accepted nor rejected, so the dialog stays open
    // while the reminder is shown.
    m_reminderButton = buttons->addButton(tr("&Reminder"), QDialogButtonBox::ActionRole);
    m_reminderButton->setObjectName(QStringLiteral("reminder"));
    m_reminderButton->setEnabled(!reminder.isEmpty());
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Uses the member copy, since the constructor's reference may no longer be valid when the
    // button is clicked.
    connect(m_reminderButton, &QPushButton::clicked, this, [this] {
        QMessageBox::information(
            this, LangStr(QStringLiteral("Information"), QStringLiteral("strInformation")), m_reminder);
    });
}

QString TPasswordForm::Password() const { return m_password->text(); }
