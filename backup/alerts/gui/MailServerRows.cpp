/*
 * Builds the server part of a mail settings form and copies its values into TMailSettings. The
 * constructor lays out the rows and ties the check box and the port to ShowState, which derives
 * the enabled fields and the transport note from the current values. Fill only reads the widgets.
 */
#include "backup/alerts/gui/MailServerRows.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace {

QString tr(const char *text) { return QCoreApplication::translate("TMailServerRows", text); }

template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

TMailServerRows::TMailServerRows(QWidget *owner, QFormLayout *form, int lowestPort)
{
    m_server = named(new QLineEdit(owner), "smtpServer");
    m_server->setPlaceholderText(tr("smtp.example.com"));
    m_port = named(new QSpinBox(owner), "smtpPort");
    m_port->setRange(lowestPort, 65535);
    m_transport = named(new QLabel(owner), "smtpTransport");
    m_transport->setWordWrap(true);
    auto *portRow = new QHBoxLayout;
    portRow->addWidget(m_port);
    portRow->addWidget(m_transport, 1);
    m_auth = named(new QCheckBox(tr("Perform SMTP Authentication (RFC 2554)"), owner), "smtpAuth");
    m_user = named(new QLineEdit(owner), "smtpUser");
    m_password = named(new QLineEdit(owner), "smtpPassword");
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(tr("SMTP server:"), m_server);
    form->addRow(tr("Port:"), portRow);
    form->addRow(QString(), m_auth);
    form->addRow(tr("User name:"), m_user);
    form->addRow(tr("Password:"), m_password);
    // The owner is the context, so the connections last as long as it does, and this object must
    // stay alive and in place that long because the handlers use its address.
    QObject::connect(m_auth, &QCheckBox::toggled, owner, [this] { ShowState(); });
    QObject::connect(m_port, &QSpinBox::valueChanged, owner, [this] { ShowState(); });
    ShowState();
}

void TMailServerRows::ShowState()
{
    m_user->setEnabled(m_auth->isChecked());
    m_password->setEnabled(m_auth->isChecked());
    m_transport->setText(m_port->value() == 465 ? tr("TLS from the first byte (SMTPS)")
                                                : tr("STARTTLS when the server offers it, else plain SMTP"));
}

void TMailServerRows::Fill(TMailSettings &settings) const
{
    // Only the server name is trimmed; spaces in a user name or password are kept. From, Subject
    // and To stay as the caller set them.
    settings.Server = m_server->text().trimmed();
    settings.Port = m_port->value();
    settings.AuthUse = m_auth->isChecked();
    settings.User = m_user->text();
    settings.Password = m_password->text();
}
