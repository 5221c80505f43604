/*
 * Checks the folders the platform layer answers with, by setting up an environment and comparing
 * the paths that come back. A table gives each case a variable or a user-dirs file, the folder to
 * ask for and the expected path. Before each case the home folder is pointed at a temporary one
 * and the related variables are cleared, so neither the user's settings nor an earlier case leaks
 * in. The resource folder, host name and login name are checked against the running process
 * instead.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestPaths : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    // Qt calls this before each data row, not just once, so a variable or file set by one row is
    // gone before the next.
    void init()
    {
        qputenv("HOME", m_home.path().toUtf8());
        for (const char *v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                              "TMPDIR", "XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR"})
            qunsetenv(v);
        // The row with the user-dirs file leaves it in the shared temporary home; it would
        // redirect folders in later rows.
        QFile::remove(m_home.filePath(QStringLiteral(".config/user-dirs.dirs")));
    }

    void folders_data()
    {
        QTest::addColumn<QByteArray>("variable"); // set to `value` before asking
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("expected"); // "~" stands for the home folder

        QTest::newRow("config default") << QByteArray() << QByteArray() << "config"
                                        << "~/.config/";
        QTest::newRow("config set") << QByteArray("XDG_CONFIG_HOME") << QByteArray("/x/conf/") << "config"
                                    << "/x/conf/";
        // The XDG base directory rules accept absolute paths only, so a relative value counts as
        // unset and the default applies.
        QTest::newRow("relative config ignored")
            << QByteArray("XDG_CONFIG_HOME") << QByteArray("rel") << "config"
            << "~/.config/";
        QTest::newRow("data default") << QByteArray() << QByteArray() << "data"
                                      << "~/.local/share/";
        QTest::newRow("cache set") << QByteArray("XDG_CACHE_HOME") << QByteArray("/c") << "cache"
                                   << "/c/";
        QTest::newRow("state folder") << QByteArray() << QByteArray() << "statefolder"
                                      << "~/.local/state/brackenhold/";
        QTest::newRow("state folder set") << QByteArray("XDG_STATE_HOME") << QByteArray("/s") << "statefolder"
                                          << "/s/brackenhold/";
        QTest::newRow("temp default") << QByteArray() << QByteArray() << "temp"
                                      << "/tmp/";
        QTest::newRow("temp set") << QByteArray("TMPDIR") << QByteArray("/var/tmp") << "temp"
                                  << "/var/tmp/";
        QTest::newRow("desktop default") << QByteArray() << QByteArray() << "0x00"
                                         << "~/Desktop";
        // Here "user-dirs" is a marker, not a variable: folders() writes the value into the
        // user-dirs.dirs file. $HOME in it must be expanded.
        QTest::newRow("documents from user-dirs")
            << QByteArray("user-dirs") << QByteArray("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n") << "0x05"
            << "~/Docs";
        // The special folders are expected without a trailing slash, unlike the config, data,
        // cache, state and temp folders above.
        QTest::newRow("app data") << QByteArray("XDG_CONFIG_HOME") << QByteArray("/cfg") << "0x1A"
                                  << "/cfg";
        QTest::newRow("startup") << QByteArray() << QByteArray() << "0x07"
                                 << "~/.config/autostart";
        QTest::newRow("programs") << QByteArray() << QByteArray() << "0x02"
                                  << "~/.local/share/applications";
        QTest::newRow("internet cache") << QByteArray() << QByteArray() << "0x20"
                                        << "~/.cache";
        QTest::newRow("printers have no folder") << QByteArray() << QByteArray() << "0x04"
                                                 << "";
        QTest::newRow("recycle bin has no folder") << QByteArray() << QByteArray() << "0x0A"
                                                   << "";
    }

    void folders()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(QString, which);
        QFETCH(QString, expected);
        // The file is closed at the end of this block, before the folder is asked for, so its
        // content is on disk by then.
        if (variable == "user-dirs") {
            QDir().mkpath(m_home.filePath(QStringLiteral(".config")));
            QFile f(m_home.filePath(QStringLiteral(".config/user-dirs.dirs")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("# written by xdg-user-dirs-update\n" + value);
        } else if (!variable.isEmpty()) {
            qputenv(variable.constData(), value);
        }
        QString result;
        if (which == QLatin1String("config"))
            result = platform::configHome();
        else if (which == QLatin1String("data"))
            result = platform::dataHome();
        else if (which == QLatin1String("cache"))
            result = platform::cacheHome();
        else if (which == QLatin1String("statefolder"))
            result = platform::stateFolder();
        else if (which == QLatin1String("temp"))
            result = platform::tempFolder();
        else
            result = platform::specialFolder(which.toInt(nullptr, 16));
        // The temporary home is known only at run time, so the table writes it as "~". An empty
        // expectation has none and stays empty.
        expected.replace(QLatin1Char('~'), m_home.path());
        QCOMPARE(result, expected);
    }

    void resourceFolderIsBesideTheExecutable()
    {
        // cleanPath resolves the ".." and drops any trailing slash, so the slash is added again:
        // /a/bin gives /a/share/brackenhold/.
        const QString expected =
            QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/brackenhold"))
            + QLatin1Char('/');
        QCOMPARE(platform::resourceFolder(), expected);
        QVERIFY(platform::resourceFolder(QStringLiteral("thimbleshorepro"))
                    .endsWith(QLatin1String("/share/thimbleshorepro/")));
    }

    void hostAndLoginNames()
    {
        QVERIFY(!platform::hostName().isEmpty());
        QVERIFY(!platform::loginName().isEmpty());
        // No blank or line end may cling to the name.
        QCOMPARE(platform::loginName(), platform::loginName().trimmed());
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
