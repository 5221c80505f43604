#include "backup/shell/prefs/gui/EmailPrefsPage.h"

#include "backup/alerts/TestMail.h"
#include "backup/shell/prefs/gui/MailTestRunner.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TEmailPrefsPage::TEmailPrefsPage(QWidget *parent) : TPrefsPage(tr("E-mail"), "emailPage", parent)
{
    m_runner = new TMailTestRunner(this);
    auto *server = Named(new QGroupBox(tr("Outgoing mail server (SMTP)"), this), "smtpGroup");
    auto *form = new QFormLayout(server);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    m_server = Named(new QLineEdit(server), "smtpServer");
    m_server->setPlaceholderText(tr("smtp.example.com"));
    m_port = Named(new QSpinBox(server), "smtpPort");
    m_port->setRange(1, 65535);
    m_transport = Named(new QLabel(server), "smtpTransport");
    m_transport->setWordWrap(true);
    auto *portRow = new QHBoxLayout;
    portRow->addWidget(m_port);
    portRow->addWidget(m_transport, 1);
    m_auth = Named(new QCheckBox(tr("Perform SMTP Authentication (RFC 2554)"), server), "smtpAuth");
    m_user = Named(new QLineEdit(server), "smtpUser");
    m_password = Named(new QLineEdit(server), "smtpPassword");
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(tr("SMTP server:"), m_server);
    form->addRow(tr("Port:"), portRow);
    form->addRow(QString(), m_auth);
    form->addRow(tr("User name:"), m_user);
    form->addRow(tr("Password:"), m_password);
    Body()->addWidget(server);

    auto *message = Named(new QGroupBox(tr("Messages"), this), "messageGroup");
    auto *msgForm = new QFormLayout(message);
    msgForm->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    m_to = Named(new QLineEdit(message), "emailTo");
    m_to->setPlaceholderText(tr("you@example.com, another@example.com"));
    m_from = Named(new QLineEdit(message), "emailFrom");
    m_subject = Named(new QLineEdit(message), "emailSubject");
    msgForm->addRow(tr("To:"), m_to);
    msgForm->addRow(tr("From:"), m_from);
    msgForm->addRow(tr("Subject:"), m_subject);
    Body()->addWidget(message);

    auto *testRow = new QHBoxLayout;
    m_test = Named(new QPushButton(tr("Send &test e-mail"), this), "emailTest");
    m_result = Named(new QLabel(this), "emailTestResult");
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    testRow->addWidget(m_test, 0, Qt::AlignTop);
    testRow->addWidget(m_result, 1);
    Body()->addLayout(testRow);
    Body()->addStretch(1);

    BindText(m_server, SETTING(EmailSmtpServer));
    BindSpin(m_port, SETTING(EmailSmtpServerPort));
    BindCheck(m_auth, SETTING(EmailSmtpServerAuthUse));
    BindText(m_user, SETTING(EmailSmtpServerAuthUser));
    BindText(m_password, SETTING(EmailSmtpServerAuthPassword));
    BindText(m_to, SETTING(EmailTo));
    BindText(m_from, SETTING(EmailFrom));
    BindText(m_subject, SETTING(EmailSubject));
    connect(m_auth, &QCheckBox::toggled, this, &TEmailPrefsPage::ShowState);
    connect(m_port, &QSpinBox::valueChanged, this, &TEmailPrefsPage::ShowState);
    connect(m_test, &QPushButton::clicked, this, &TEmailPrefsPage::SendTest);
    connect(m_runner, &TMailTestRunner::finished, this, [this](const TTestMailResult &result) {
        m_result->setText(TMailTestRunner::Describe(result));
        ShowState();
    });
}

void TEmailPrefsPage::ShowState()
{
    m_user->setEnabled(m_auth->isChecked());
    m_password->setEnabled(m_auth->isChecked());
    m_test->setEnabled(!m_runner->Busy());
    m_transport->setText(m_port->value() == 465 ? tr("TLS from the first byte (SMTPS)")
                                                : tr("STARTTLS when the server offers it, else plain SMTP"));
}

void TEmailPrefsPage::Load(const TSettings &settings)
{
    TPrefsPage::Load(settings);
    ShowState();
}

void TEmailPrefsPage::SendTest()
{
    TMailSettings page;
    page.Server = m_server->text().trimmed();
    page.Port = m_port->value();
    page.AuthUse = m_auth->isChecked();
    page.User = m_user->text();
    page.Password = m_password->text();
    page.From = m_from->text();
    page.Subject = m_subject->text();
    page.To = m_to->text();
    if (page.Server.isEmpty() || page.To.trimmed().isEmpty()) {
        m_result->setText(tr("Please enter the SMTP server and the \"To\" address first."));
        (page.Server.isEmpty() ? m_server : m_to)->setFocus();
        return;
    }
    m_result->setText(tr("Sending a test e-mail to %1 through %2:%3...").arg(page.To, page.Server).arg(page.Port));
    m_runner->Start([page] { return SendTestEmail(page); });
    ShowState();
}
