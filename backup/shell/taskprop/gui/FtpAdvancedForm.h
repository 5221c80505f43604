#pragma once
// "Advanced FTP Settings": port, passive mode, proxy, time-out and retries, TLS and the
// trusted certificate, and "Test connection" (on a worker, cancellable).

#include "backup/tasks/Task.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TFtpConnectionTest;

class TFtpAdvancedForm : public QDialog
{
    Q_OBJECT
public:
    // `folder`: the expanded base folder that the test lists.
    TFtpAdvancedForm(const TFtpServerConnection &ftp, const QString &folder, QWidget *parent = nullptr);
    static bool Edit(QWidget *parent, TFtpServerConnection &ftp, const QString &folder);
    TFtpServerConnection Result() const;
    void StartTest();
    QString TestReport() const;
    bool TestRunning() const;

signals:
    void TestFinished(bool ok);

private:
    void Refresh();

    TFtpServerConnection m_ftp;
    QString m_folder;
    QSpinBox *m_port, *m_timeout, *m_retries, *m_pause, *m_proxyPort;
    QCheckBox *m_passive, *m_proxyUse, *m_proxyAuth;
    QLineEdit *m_proxyAddress, *m_proxyLogin, *m_proxyPassword, *m_pin;
    QComboBox *m_tls;
    QPushButton *m_test, *m_trust;
    QLabel *m_report;
    TFtpConnectionTest *m_tester;
    QString m_seenCertificate;
};
