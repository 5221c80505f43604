// brackenholdctl list against a store written by the task collection.

#include "TaskTestStore.h"

#include "backup/tasks/MainData.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

// Saves two tasks into a private store, runs the command-line program on that store's file and
// compares its tab-separated output field by field. SaveAll has to succeed before the process
// starts, because the program can't see tasks held in this test's memory.
class TestCtlList : public QObject
{
    Q_OBJECT

private slots:
    void listsEveryTaskInOrder()
    {
        const QString ctl = QCoreApplication::applicationDirPath() + QStringLiteral("/brackenholdctl");
        if (!QFileInfo::exists(ctl))
            QSKIP("brackenholdctl is not built in this build folder");
        TaskTestStore db;
        TMainData data(&db.Reg());
        TTask *a = data.AddTask(std::make_unique<TTask>());
        // A tab also separates the output fields, so the program has to print it as a blank or the
        // split below would give an extra field.
        a->Name = QStringLiteral("Docs\twith tab");
        TSourceFolder s;
        s.Folder = QStringLiteral("/home/ann/docs");
        // With more than one source folder, the list shows the first one followed by "/...".
        a->SourceFolders = {s, s};
        a->DestLocal = QStringLiteral("/backup");
        TTask *b = data.AddTask(std::make_unique<TTask>());
        b->TaskAction = taSynchronize;
        b->DestType = dtFtp;
        b->DestFTP.Address = QStringLiteral("files.example/in");
        b->HotKey = 0x4041;
        QVERIFY(data.SaveAll());

        QProcess p;
        p.start(ctl, {QStringLiteral("--registry"), db.Store().path(), QStringLiteral("list")});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].split(QLatin1Char('\t')),
                 (QStringList{a->ID, "Docs with tab", "Backup", "Never", "Manually", "/home/ann/docs/...",
                              "/backup/"}));
        // This split keeps empty parts, so the missing source folder still counts as a field.
        QCOMPARE(lines[1].split(QLatin1Char('\t')),
                 (QStringList{b->ID, "Untitled", "Synchronize", "Never", "On Hot Key", "",
                              "ftp://files.example/in/:21"}));
    }
};

QTEST_GUILESS_MAIN(TestCtlList)
#include "tst_ctllist.moc"
