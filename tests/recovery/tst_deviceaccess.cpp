// What a user without the right to read a drive is told: the right that is missing, from the
// checks themselves and from the shipped program started as an ordinary user. Run as root, the
// test drops to the "nobody" account (setresuid, and setpriv for the program), as root reads
// everything.
#include "recovery/DeviceAccess.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Compares the sentence MissingReadRight gives with the mode and owner of files made here, then
// looks for the same sentence in the output of the real program. Files are created with full
// rights first, and AsNobody then lowers the rights just for the call under test, since root would
// pass the read checks whatever the mode. Without root, the cases that need a file of another
// owner are skipped.
const uid_t kNobody = 65534;

// While alive, the process reads files as "nobody" (root can come back: the saved id stays 0).
class AsNobody
{
public:
    // The group ids go first: once the effective user is no longer root, the process may not set
    // them freely. When the test does not run as root, the first condition fails and nothing is
    // changed.
    AsNobody()
        : m_dropped(::geteuid() == 0 && ::setresgid(kNobody, kNobody, 0) == 0
                    && ::setresuid(kNobody, kNobody, 0) == 0)
    {
    }
    // Only the saved ids, still 0, allow an unprivileged process to take these values again.
    ~AsNobody()
    {
        if (m_dropped) {
            [[maybe_unused]] const int u = ::setresuid(0, 0, 0);
            [[maybe_unused]] const int g = ::setresgid(0, 0, 0);
        }
    }

private:
    bool m_dropped;
};

} // namespace

class TestDeviceAccess : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Owner and mode are set after the content is written, because a file with mode 0000 could not
    // be opened for writing by an ordinary user. Without root the chown is left out and the file
    // belongs to whoever runs the test.
    QString file(const QString &name, mode_t mode, gid_t group = 0)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(64 * 1024, '\0'));
        f.close();
        if (::geteuid() == 0) [[maybe_unused]]
            const int r = ::chown(QFile::encodeName(path).constData(), 0, group);
        ::chmod(QFile::encodeName(path).constData(), mode);
        return path;
    }

private slots:
    // QTemporaryDir makes its folder for the owner alone. Without the search right for others,
    // "nobody" would be stopped at the folder, and the files' own modes would never matter.
    void initTestCase() { ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755); }

    void missingRightIsNamed_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("says");
        // The group is named when its read bit is set, otherwise the owner, even for mode 0000.
        // Group 6 has to be called "disk" on the machine; %1 is filled with the path later.
        QTest::newRow("group may read") << 0640 << 6 << "You need read access to %1 (group disk)";
        QTest::newRow("owner only") << 0600 << 0 << "You need read access to %1 (owner root)";
        QTest::newRow("nobody may read") << 0000 << 0 << "You need read access to %1 (owner root)";
        QTest::newRow("everybody may read") << 0644 << 0 << "";
    }
    void missingRightIsNamed()
    {
        QFETCH(int, mode);
        QFETCH(int, group);
        QFETCH(QString, says);
        // An ordinary user owns the files made here, so modes 0600 and 0640 would let the test
        // read them and no right would be missing.
        if (::geteuid() != 0 && mode != 0000 && mode != 0644)
            QSKIP("needs root to make files of another owner");
        // The mode is written in octal with three digits, so 0640 gives "dev-640" and 0 gives
        // "dev-000", a separate file for each row.
        const QString path =
            file(QStringLiteral("dev-%1").arg(mode, 3, 8, QLatin1Char('0')), mode_t(mode), gid_t(group));
        QString text;
        {
            // The block ends before the checks, so the geteuid() below sees root again and picks
            // the branch with the exact owner.
            AsNobody nobody;
            text = MissingReadRight(path);
        }
        if (says.isEmpty())
            QVERIFY2(text.isEmpty(), qPrintable(text));
        else if (::geteuid() == 0)
            QVERIFY2(text.startsWith(says.arg(path)), qPrintable(text));
        else
            QVERIFY2(text.startsWith(QStringLiteral("You need read access to %1 (owner ").arg(path)),
                     qPrintable(text));
    }

    void unsearchableFolderIsNamed()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to make a folder of another owner");
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("closed")));
        const QString inside = m_dir.filePath(QStringLiteral("closed/card.img"));
        QFile(inside).open(QIODevice::WriteOnly);
        ::chmod(QFile::encodeName(m_dir.filePath(QStringLiteral("closed"))).constData(), 0700);
        // The folder is closed to others, so the file cannot even be looked up and the folder has
        // to be named instead.
        AsNobody nobody;
        QCOMPARE(MissingReadRight(inside), QStringLiteral("You need access to the folder %1 to read %2.")
                                               .arg(m_dir.filePath(QStringLiteral("closed")), inside));
    }

    // The shipped program, started by an ordinary user on an image only root may read, names
    // the right instead of a bare "Permission denied", and fails.
    void programSaysWhatIsMissing()
    {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/thimbleshorepro");
        const QString image = file(QStringLiteral("card.img"), 0600);
        const QString home = m_dir.filePath(QStringLiteral("home"));
        // The program runs as another user and has to create its registry and configuration here,
        // hence the write right for everybody.
        QVERIFY(QDir().mkpath(home));
        ::chmod(QFile::encodeName(home).constData(), 0777);
        QStringList args{QStringLiteral("--headless"),
                         QStringLiteral("--image"),
                         image,
                         QStringLiteral("--list"),
                         QStringLiteral("--all-types"),
                         QStringLiteral("--registry"),
                         home + QStringLiteral("/registry.db")};
        QString command = program;
        if (::geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (setpriv.isEmpty())
                QSKIP("setpriv (util-linux) is needed to start the program as another user");
            // Clearing the supplementary groups matters, as those of root would otherwise pass to
            // the program and might grant the read access that must be missing.
            args = QStringList{QStringLiteral("--reuid=%1").arg(kNobody),
                               QStringLiteral("--regid=%1").arg(kNobody), QStringLiteral("--clear-groups"),
                               program}
                   + args;
            command = setpriv;
        } else {
            ::chmod(QFile::encodeName(image).constData(), 0);
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        // Keeps a value from the caller's environment out of the program, which is given its
        // registry on the command line.
        env.remove(QStringLiteral("ZELVANTO_REGISTRY"));
        p.setProcessEnvironment(env);
        // The message is accepted from either output stream.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(command, args);
        QVERIFY(p.waitForFinished(120000));
        const QString output = QString::fromUtf8(p.readAll());
        QVERIFY2(output.contains(QStringLiteral("You need read access to %1 (owner ").arg(image)),
                 qPrintable(output));
        QVERIFY2(p.exitCode() != 0, qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestDeviceAccess)
#include "tst_deviceaccess.moc"
