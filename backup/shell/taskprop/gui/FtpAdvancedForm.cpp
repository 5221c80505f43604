/*
 * Edits a private copy of an FTP connection and can try it out before it is accepted. The
 * constructor fills the controls from the copy, Result() builds a connection back from them, and
 * Edit() hands that to the caller only after OK. A test uses the same Result(), so it runs with
 * what is on screen, not with what was passed in. The tester reports back through its Finished
 * signal, whose handler updates the report, the button caption and the offer to trust a
 * certificate.
 */
#include "backup/shell/taskprop/gui/FtpAdvancedForm.h"

#include "backup/shell/taskprop/FtpConnectionTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

TFtpAdvancedForm::TFtpAdvancedForm(const TFtpServerConnection &ftp, const QString &folder, QWidget *parent)
    : QDialog(parent)
    , m_ftp(ftp)
    , m_folder(folder)
{
    setObjectName(QStringLiteral("FtpAdvancedForm"));
    setWindowTitle(tr("Advanced FTP Settings"));
    auto *layout = new QVBoxLayout(this);
    // The range is set before any value is loaded, and a spin box clamps to it. A stored time-out
    // of 0, for example, shows as 1, and Result() then returns 1.
    auto spin = [this](int min, int max, const char *name) {
        auto *s = new QSpinBox(this);
        s->setRange(min, max);
        s->setObjectName(QLatin1String(name));
        return s;
    };
    auto *conn = new QGroupBox(tr("Connection"), this);
    auto *connForm = new QFormLayout(conn);
    connForm->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    m_port = spin(0, 65535, "port");
    m_passive =
        new QCheckBox(tr("Passive mode (use when a firewall or router is between you and the server)"), conn);
    m_passive->setObjectName(QStringLiteral("passive"));
    m_timeout = spin(1, 3600, "timeout");
    m_timeout->setSuffix(tr(" s"));
    m_retries = spin(0, 99999, "retries");
    m_pause = spin(0, 3600, "pause");
    m_pause->setSuffix(tr(" s"));
    connForm->addRow(tr("Port:"), m_port);
    connForm->addRow(QString(), m_passive);
    connForm->addRow(tr("Time-out:"), m_timeout);
    connForm->addRow(tr("Reconnect attempts:"), m_retries);
    connForm->addRow(tr("Pause before reconnecting:"), m_pause);
    layout->addWidget(conn);

    auto *proxy = new QGroupBox(tr("Proxy"), this);
    auto *proxyForm = new QFormLayout(proxy);
    proxyForm->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    m_proxyUse = new QCheckBox(tr("Connect through a proxy"), proxy);
    m_proxyUse->setObjectName(QStringLiteral("proxyUse"));
    m_proxyAddress = new QLineEdit(proxy);
    m_proxyAddress->setPlaceholderText(QStringLiteral("proxy.example.com, socks5://proxy.example.com"));
    m_proxyPort = spin(0, 65535, "proxyPort");
    m_proxyAuth = new QCheckBox(tr("The proxy needs a login"), proxy);
    m_proxyLogin = new QLineEdit(proxy);
    m_proxyPassword = new QLineEdit(proxy);
    m_proxyPassword->setEchoMode(QLineEdit::Password);
    proxyForm->addRow(m_proxyUse);
    proxyForm->addRow(tr("Address:"), m_proxyAddress);
    proxyForm->addRow(tr("Port:"), m_proxyPort);
    proxyForm->addRow(m_proxyAuth);
    proxyForm->addRow(tr("Login:"), m_proxyLogin);
    proxyForm->addRow(tr("Password:"), m_proxyPassword);
    layout->addWidget(proxy);

    auto *tls = new QGroupBox(tr("Security"), this);
    auto *tlsForm = new QFormLayout(tls);
    tlsForm->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    m_tls = new QComboBox(tls);
    m_tls->setObjectName(QStringLiteral("tlsMode"));
    // The index of an entry is cast to and from TFtpTlsMode, so the order here has to match the
    // values of that enumeration. Inserting or moving an entry alone would change the meaning of
    // stored settings.
    m_tls->addItems({tr("Never encrypt (plain FTP)"), tr("Encrypt when the server offers TLS"),
                     tr("Always encrypt (refuse a server without TLS)")});
    m_pin = new QLineEdit(tls);
    m_pin->setObjectName(QStringLiteral("pinnedCertificate"));
    m_pin->setPlaceholderText(tr("empty: trust the system's certificate authorities"));
    tlsForm->addRow(tr("TLS:"), m_tls);
    tlsForm->addRow(tr("Trusted certificate (SHA-256):"), m_pin);
    layout->addWidget(tls);

    auto *testRow = new QHBoxLayout;
    m_test = new QPushButton(tr("Test connection"), this);
    m_test->setObjectName(QStringLiteral("test"));
    m_trust = new QPushButton(tr("Trust this certificate"), this);
    m_trust->setObjectName(QStringLiteral("trust"));
    m_trust->hide();
    testRow->addWidget(m_test);
    testRow->addWidget(m_trust);
    testRow->addStretch(1);
    layout->addLayout(testRow);
    m_report = new QLabel(this);
    m_report->setObjectName(QStringLiteral("report"));
    m_report->setWordWrap(true);
    m_report->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for three lines is kept from the start, so that a short report does not make the dialog
    // jump when it replaces an empty label.
    m_report->setMinimumHeight(m_report->fontMetrics().lineSpacing() * 3);
    layout->addWidget(m_report);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The values are loaded before Refresh is connected, so loading does not trigger it; the call
    // at the end of the constructor sets the first enabled state.
    m_port->setValue(ftp.Port);
    m_passive->setChecked(ftp.PassiveMode);
    m_timeout->setValue(ftp.TimeOut);
    m_retries->setValue(ftp.ReconnectRetries);
    m_pause->setValue(ftp.PauseBeforeRetry);
    m_proxyUse->setChecked(ftp.ProxyUse);
    m_proxyAddress->setText(ftp.ProxyAddress);
    m_proxyPort->setValue(ftp.ProxyPort);
    m_proxyAuth->setChecked(ftp.ProxyAuthUse);
    m_proxyLogin->setText(ftp.ProxyAuthLogin);
    m_proxyPassword->setText(ftp.ProxyAuthPassword);
    m_tls->setCurrentIndex(int(ftp.TlsMode));
    m_pin->setText(ftp.TlsPinnedCertificate);

    m_tester = new TFtpConnectionTest(this);
    // One button both starts and cancels. The tester's own state decides which, not the caption,
    // so the two cannot get out of step through a translated or late caption.
    connect(m_test, &QPushButton::clicked, this, [this] {
        if (m_tester->Running())
            m_tester->Cancel();
        else
            StartTest();
    });
    // Runs when the tester signals its end and puts the button back to its starting caption, which
    // StartTest had changed. TestFinished is emitted last, so a listener already finds the new
    // report and the trust button in place.
    connect(m_tester, &TFtpConnectionTest::Finished, this, [this](bool ok, const QString &report) {
        m_report->setText(report);
        m_test->setText(tr("Test connection"));
        // An untrusted certificate can be trusted from here, by its fingerprint.
        const QRegularExpression fp(QStringLiteral("fingerprint ([0-9A-F:]{95})"));
        // The pattern takes a SHA-256 fingerprint written as hex pairs with colons: 32 bytes give
        // 64 digits and 31 colons, 95 characters. It depends on the report's wording,
        // "fingerprint" and one blank before upper-case digits; if that text is changed or
        // translated, no match is found and the trust button stays hidden.
        const QRegularExpressionMatch m = fp.match(report);
        // Without a match the remembered fingerprint is emptied, so one from an earlier test
        // cannot be trusted after a later test that reported none.
        m_seenCertificate = m.hasMatch() ? m.captured(1) : QString();
        m_trust->setVisible(!m_seenCertificate.isEmpty());
        emit TestFinished(ok);
    });
    // Trusting only fills in the pin field. It takes effect in the next test, or for the caller
    // after OK; Cancel drops it with the other changes.
    connect(m_trust, &QPushButton::clicked, this, [this] {
        m_pin->setText(m_seenCertificate);
        m_trust->hide();
    });
    // Closing the dialog by OK, Cancel or the window frame emits finished, so a running test is
    // told to cancel in each case.
    connect(this, &QDialog::finished, m_tester, &TFtpConnectionTest::Cancel);
    for (QCheckBox *c : {m_proxyUse, m_proxyAuth})
        connect(c, &QCheckBox::toggled, this, &TFtpAdvancedForm::Refresh);
    connect(m_tls, &QComboBox::currentIndexChanged, this, &TFtpAdvancedForm::Refresh);
    Refresh();
}

// Enables fields by what they depend on: login and password need both the proxy and its login box
// ticked, the pin needs a mode other than plain FTP. Disabled fields keep their text, and Result()
// still returns it, so switching the proxy off and on loses nothing.
void TFtpAdvancedForm::Refresh()
{
    const bool proxy = m_proxyUse->isChecked();
    m_proxyAddress->setEnabled(proxy);
    m_proxyPort->setEnabled(proxy);
    m_proxyAuth->setEnabled(proxy);
    m_proxyLogin->setEnabled(proxy && m_proxyAuth->isChecked());
    m_proxyPassword->setEnabled(proxy && m_proxyAuth->isChecked());
    m_pin->setEnabled(m_tls->currentIndex() != ftmPlain);
}

TFtpServerConnection TFtpAdvancedForm::Result() const
{
    // Starting from the original copy carries over the members that have no control in this
    // dialog. A new control needs a line here and one in the constructor, or its edits are lost.
    TFtpServerConnection f = m_ftp;
    f.Port = m_port->value();
    f.PassiveMode = m_passive->isChecked();
    f.TimeOut = m_timeout->value();
    f.ReconnectRetries = m_retries->value();
    f.PauseBeforeRetry = m_pause->value();
    f.ProxyUse = m_proxyUse->isChecked();
    f.ProxyAddress = m_proxyAddress->text();
    f.ProxyPort = m_proxyPort->value();
    f.ProxyAuthUse = m_proxyAuth->isChecked();
    f.ProxyAuthLogin = m_proxyLogin->text();
    f.ProxyAuthPassword = m_proxyPassword->text();
    f.TlsMode = TFtpTlsMode(m_tls->currentIndex());
    f.TlsPinnedCertificate = m_pin->text().trimmed();
    return f;
}

void TFtpAdvancedForm::StartTest()
{
    // When the tester refuses to start, the report and caption stay unchanged; otherwise the
    // button would offer to cancel a test that is not running.
    if (!m_tester->Start(Result(), m_folder))
        return;
    m_report->setText(tr("Connecting..."));
    m_test->setText(tr("Cancel test"));
}

QString TFtpAdvancedForm::TestReport() const { return m_report->text(); }
bool TFtpAdvancedForm::TestRunning() const { return m_tester->Running(); }

// Runs the dialog modally. `ftp` is written only when it is accepted; after Cancel it is untouched
// and the result is false.
bool TFtpAdvancedForm::Edit(QWidget *parent, TFtpServerConnection &ftp, const QString &folder)
{
    TFtpAdvancedForm form(ftp, folder, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    ftp = form.Result();
    return true;
}
