// Version copies of overwritten files: names, quotas and invalid folders.
#include "tst_runner_fixture.h"

#include <QtTest>

// Runs real backup tasks over an existing destination file and checks what becomes of its previous
// content. Qt Test uses one object for initTestCase, the quota rows and the blank-folder test, so
// they share the temporary home. A test therefore calls fresh() first, since src() and dst() build
// their paths from m_root.
class TestVersions : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_home;
    int m_case = 0;
    QString m_root;
    QString fresh()
    {
        // The counter is raised before use, giving /v1, /v2 and so on, so no run sees files left
        // by an earlier one.
        m_root = m_home.path() + QStringLiteral("/v%1").arg(++m_case);
        return m_root;
    }
    QString src() const { return m_root + QStringLiteral("/src/"); }
    QString dst() const { return m_root + QStringLiteral("/dst/"); }

private slots:
    void initTestCase()
    {
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/state")));
    }

    void quotaKeepsNewestThree_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("archiveFolder");
        QTest::newRow("same folder") << QStringLiteral("f.txt") << false;
        QTest::newRow("archive folder") << QStringLiteral("f.txt") << true;
        QTest::newRow("no extension") << QStringLiteral("README") << false;
    }
    void quotaKeepsNewestThree()
    {
        QFETCH(QString, name);
        QFETCH(bool, archiveFolder);
        fresh();
        const QString base = NameWithoutExtFor(name);
        const QString ext =
            name.contains(QLatin1Char('.')) ? name.mid(name.lastIndexOf(QLatin1Char('.'))) : QString();
        const QString versions = archiveFolder ? m_root + QStringLiteral("/versions/") : dst();
        writeFile(src() + name, "new", 10);
        writeFile(dst() + name, "previous", 5000);
        // These three copies already fill the quota of 3. The run adds a fourth, so the oldest,
        // 2020-01-01, has to go.
        for (int day = 1; day <= 3; ++day)
            writeFile(versions
                          + QStringLiteral("%1 (Version 2020-01-0%2 00-00-00)%3").arg(base).arg(day).arg(ext),
                      "older");
        auto task = makeTask({src()}, dst());
        task->VersionsKeepType = archiveFolder ? vkArcFolder : vkSameFolder;
        task->VersionsKeepArcFolder = m_root + QStringLiteral("/versions");
        task->VersionsKeepFilesNum = 3;
        const TRunOutcome r = runTask(*task);
        QVERIFY(r.finished);
        QCOMPARE(readFile(dst() + name), QByteArray("new"));
        // The stamp in the name runs from year down to second, so name order is age order and the
        // last entry is the copy just made. The pattern also leaves out the live file, which
        // shares the folder in two of the rows.
        const QStringList copies =
            QDir(versions).entryList({base + QStringLiteral(" (Version *")}, QDir::Files, QDir::Name);
        QCOMPARE(copies.size(), 3);
        QVERIFY(!copies.contains(QStringLiteral("%1 (Version 2020-01-01 00-00-00)%2").arg(base, ext)));
        QVERIFY(copies.last().endsWith(QLatin1Char(')') + ext));
        QCOMPARE(readFile(versions + copies.last()), QByteArray("previous"));
        QVERIFY(r.has(QStringLiteral("Deleting old file version stored over quota")));
    }

    void blankArchiveFolderIsInvalid()
    {
        fresh();
        writeFile(src() + QStringLiteral("f.txt"), "new", 10);
        writeFile(dst() + QStringLiteral("f.txt"), "previous", 5000);
        auto task = makeTask({src()}, dst());
        task->VersionsKeepType = vkArcFolder;
        task->VersionsKeepArcFolder = QStringLiteral("   ");
        const TRunOutcome r = runTask(*task);
        QVERIFY(r.aborted);
        QVERIFY(r.has(QStringLiteral("Invalid versions folder")));
        // The old content must survive, so the folder has to be rejected before the destination is
        // overwritten.
        QCOMPARE(readFile(dst() + QStringLiteral("f.txt")), QByteArray("previous"));
    }

private:
    static QString NameWithoutExtFor(const QString &name)
    {
        const int dot = int(name.lastIndexOf(QLatin1Char('.')));
        // A leading dot belongs to the name: .profile stays whole, while a.tar.gz becomes a.tar.
        return dot > 0 ? name.left(dot) : name;
    }
};

QTEST_GUILESS_MAIN(TestVersions)
#include "tst_versions.moc"
