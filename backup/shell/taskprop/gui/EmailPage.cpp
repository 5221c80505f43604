#include "backup/shell/taskprop/gui/EmailPage.h"

#include "backup/alerts/TestMail.h"
#include "backup/alerts/gui/TestMailBox.h"
#include "backup/config/Settings.h"
#include "common/Language.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QPushButton>
#include <QRadioButton>

TEmailPage::TEmailPage(QWidget *parent)
    : TTaskPropPage(LangStr(QStringLiteral("Email Settings"), QStringLiteral("strTaskPropAdvancedEmailSettings")),
                    parent)
{
    auto *custom = new QWidget(this);
    auto *form = new QFormLayout(custom);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setContentsMargins(0, 0, 0, 0);
    m_server = Named(new QLineEdit(custom), "smtpServer");
    m_port = Named(new QSpinBox(custom), "smtpPort");
    m_port->setRange(0, 65535);
    m_auth = Named(new QCheckBox(tr("Perform SMTP Authentication (RFC 2554)"), custom), "smtpAuth");
    m_user = Named(new QLineEdit(custom), "smtpUser");
    m_password = Named(new QLineEdit(custom), "smtpPassword");
    m_password->setEchoMode(QLineEdit::Password);
    m_to = Named(new QLineEdit(custom), "emailTo");
    m_from = Named(new QLineEdit(custom), "emailFrom");
    m_subject = Named(new QLineEdit(custom), "emailSubject");
    m_test = Named(new QPushButton(tr("Send Test &Email"), custom), "emailTest");
    form->addRow(tr("SMTP server:"), m_server);
    form->addRow(tr("Port:"), m_port);
    form->addRow(QString(), m_auth);
    form->addRow(tr("User name:"), m_user);
    form->addRow(tr("Password:"), m_password);
    form->addRow(tr("To:"), m_to);
    form->addRow(tr("From:"), m_from);
    form->addRow(tr("Subject:"), m_subject);
    form->addRow(QString(), m_test);
    m_choice = AddDefaultChoice(tr("Use custom Emailing settings for this Task:"), custom);
    Body()->addStretch(1);
    BindDefault(m_choice, TASK_FIELD(EmailSettingsUseDefault));
    BindText(m_server, TASK_FIELD(SmtpServer));
    BindSpin(m_port, TASK_FIELD(SmtpServerPort));
    BindCheck(m_auth, TASK_FIELD(SmtpServerAuthUse));
    BindText(m_user, TASK_FIELD(SmtpServerAuthUser));
    BindText(m_password, TASK_FIELD(SmtpServerAuthPassword));
    BindText(m_to, TASK_FIELD(EmailTo));
    BindText(m_from, TASK_FIELD(EmailFrom));
    BindText(m_subject, TASK_FIELD(EmailSubject));
    Governs(m_auth);
    connect(m_choice->CustomButton(), &QRadioButton::clicked, this, &TEmailPage::FillDefaults);
    connect(m_test, &QPushButton::clicked, this, [this] {
        TMailSettings page;
        page.Server = m_server->text();
        page.Port = m_port->value();
        page.AuthUse = m_auth->isChecked();
        page.User = m_user->text();
        page.Password = m_password->text();
        page.From = m_from->text();
        page.Subject = m_subject->text();
        page.To = m_to->text();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const TTestMailResult result = SendTestEmail(page);
        QApplication::restoreOverrideCursor();
        ShowTestMailResult(this, result);
    });
}

void TEmailPage::FillDefaults()
{
    const TSettings &s = Settings();
    const bool serverWasBlank = m_server->text().trimmed().isEmpty();
    auto fill = [](QLineEdit *edit, const QString &value) {
        if (edit->text().trimmed().isEmpty())
            edit->setText(value);
    };
    fill(m_server, s.EmailSmtpServer.get());
    fill(m_user, s.EmailSmtpServerAuthUser.get());
    fill(m_password, s.EmailSmtpServerAuthPassword.get());
    fill(m_to, s.EmailTo.get());
    fill(m_from, s.EmailFrom.get());
    fill(m_subject, s.EmailSubject.get());
    if (m_port->value() == 0)
        m_port->setValue(s.EmailSmtpServerPort.load());
    if (serverWasBlank)
        m_auth->setChecked(s.EmailSmtpServerAuthUse.load());
    ApplyState(TPropState());
}

void TEmailPage::ApplyState(const TPropState &)
{
    m_choice->ApplyState();
    m_user->setEnabled(m_auth->isChecked());
    m_password->setEnabled(m_auth->isChecked());
}
