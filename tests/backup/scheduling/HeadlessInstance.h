#pragma once
// The programs as a user runs them, for tests of event starts: tasks made with brackenholdctl
// on a private store, and a `brackenhold --headless` instance started and ended around a test.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class HeadlessInstance
{
public:
    QTemporaryDir dir;
    QString store = dir.filePath(QStringLiteral("registry.db"));
    QProcessEnvironment env = makeEnv();

    static QString bin(const QString &name)
    {
        return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    }

    QProcessEnvironment makeEnv() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        e.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        e.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        e.remove(QStringLiteral("DISPLAY"));
        e.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return e;
    }

    // Runs brackenholdctl on the store; its exit code, -1 when it hung.
    int ctl(const QStringList &args, QString *out = nullptr, QString *err = nullptr) const
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(bin(QStringLiteral("brackenholdctl")),
                QStringList{QStringLiteral("--registry"), store} + args);
        if (!p.waitForFinished(60000))
            return -1;
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        const QString e = QString::fromUtf8(p.readAllStandardError());
        if (err)
            *err = e;
        else if (!e.isEmpty())
            qWarning("brackenholdctl %s: %s", qPrintable(args.join(QLatin1Char(' '))), qPrintable(e));
        return p.exitCode();
    }

    // A new task copying `src` to `dst` without a schedule, with `settings` set on it; its ID.
    QString newTask(const QString &name, const QString &src, const QString &dst,
                    const QStringList &settings = {}) const
    {
        QDir().mkpath(src);
        QDir().mkpath(dst);
        QString out;
        if (ctl({QStringLiteral("new"), name, QStringLiteral("--source"), src, QStringLiteral("--dest"), dst},
                &out)
            != 0)
            return QString();
        const QString id = out.trimmed();
        if (!settings.isEmpty() && ctl(QStringList{QStringLiteral("set"), id} + settings) != 0)
            return QString();
        return id;
    }

    // The task's log lines as brackenholdctl prints them.
    QString log(const QString &id) const
    {
        QString out;
        ctl({QStringLiteral("log"), id}, &out);
        return out;
    }
    int starts(const QString &id) const { return int(log(id).count(QStringLiteral("Task started."))); }
    int ends(const QString &id) const
    {
        const QString l = log(id);
        return int(l.count(QStringLiteral("Task finished.")) + l.count(QStringLiteral("Task aborted")));
    }

    // Starts `brackenhold --headless` and waits until it answers on its socket. Its output
    // goes to `outputFile`.
    bool start(QProcess &p, const QString &outputFile = QString(),
               const QProcessEnvironment &extra = {}) const
    {
        QProcessEnvironment e = env;
        for (const QString &k : extra.keys())
            e.insert(k, extra.value(k));
        p.setProcessEnvironment(e);
        if (outputFile.isEmpty())
            p.setProcessChannelMode(QProcess::ForwardedChannels);
        else {
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.setStandardOutputFile(outputFile);
        }
        p.start(bin(QStringLiteral("brackenhold")),
                {QStringLiteral("--headless"), QStringLiteral("--registry"), store});
        if (!p.waitForStarted())
            return false;
        for (int i = 0; i < 400; ++i) {
            // The socket opens before the tasks are loaded; an answered hand-over (an empty
            // command line) means the instance has everything armed.
            if (QDir(dir.path()).entryList({QStringLiteral("brackenhold-*.sock")}, QDir::System).size() == 1)
                return handOver({}) == 0;
            QTest::qWait(50);
        }
        return false;
    }

    // A second start with `switches`, handed over to the running instance.
    int handOver(const QStringList &switches) const
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(bin(QStringLiteral("brackenhold")),
                QStringList{QStringLiteral("--registry"), store} + switches);
        return p.waitForFinished(30000) ? p.exitCode() : -1;
    }

    bool stop(QProcess &p) const
    {
        handOver({QStringLiteral("/EXITNOW")});
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return false;
        }
        return true;
    }

    static bool write(const QString &path, const QByteArray &data)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};
