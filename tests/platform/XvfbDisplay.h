#pragma once
// A private X11 display for tests: Xvfb on the first free display number from 60 on, ended
// with the object. available() is false (with the reason) when Xvfb is missing or never came up.

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

class XvfbDisplay
{
public:
    XvfbDisplay()
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (exe.isEmpty()) {
            m_reason = QStringLiteral("Xvfb is not installed (scripts/setup installs it)");
            return;
        }
        for (int n = 60; n < 100; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            // -noreset: the server would otherwise reset whenever its last client leaves, and a
            // connection made in that moment fails.
            m_xvfb.start(exe, {QStringLiteral(":%1").arg(n), QStringLiteral("-noreset"),
                               QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("640x480x24")});
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            for (int i = 0; i < 200 && m_xvfb.state() != QProcess::NotRunning && !QFile::exists(socket); ++i)
                QTest::qWait(50);
            if (m_xvfb.state() != QProcess::NotRunning && QFile::exists(socket)) {
                m_display = QStringLiteral(":%1").arg(n);
                return;
            }
            m_xvfb.kill();
            m_xvfb.waitForFinished();
        }
        m_reason = QStringLiteral("Xvfb did not start");
    }
    ~XvfbDisplay()
    {
        if (m_xvfb.state() != QProcess::NotRunning) {
            m_xvfb.terminate();
            if (!m_xvfb.waitForFinished(5000))
                m_xvfb.kill();
            m_xvfb.waitForFinished();
        }
    }
    bool available() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; }
    QString reason() const { return m_reason; }

private:
    QProcess m_xvfb;
    QString m_display;
    QString m_reason;
};
