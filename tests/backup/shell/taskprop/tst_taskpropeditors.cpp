// The editors that the task properties dialog opens: the filter editor, the schedule item
// editor, the advanced FTP dialog with its connection test, the multiple-folder chooser and
// the filter test window.

#include "ModalDriver.h"
#include "backup/shell/taskprop/TaskPropRules.h"
#include "backup/shell/taskprop/gui/FilterForm.h"
#include "backup/shell/taskprop/gui/FiltersTestForm.h"
#include "backup/shell/taskprop/gui/FtpAdvancedForm.h"
#include "backup/shell/taskprop/gui/MsSchedulerPage.h"
#include "backup/shell/taskprop/gui/MultiFolderForm.h"
#include "backup/shell/taskprop/gui/ScheduleItemForm.h"
#include "backup/tasks/Task.h"
#include "common/DateTimeUtils.h"
#include "tests/backup/execution/tst_ftpserver.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

// The slots build each editor directly, without the task dialog, and then drive it through its own
// methods or through controls found by object name. Those names are part of the contract: after a
// rename findChild() returns null and the test crashes on it.
class TstTaskPropEditors : public QObject
{
    Q_OBJECT

private slots:
    // QtTest feeds these rows to the function of the same name without "_data". The two bad rows
    // fail for different reasons: in "*.[ab" the set is never closed, and the other holds nothing
    // but spaces.
    void filterEditorValidatesWildcards_data()
    {
        QTest::addColumn<QString>("wildcard");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "*.*" << true;
        QTest::newRow("several") << "*.doc; *.xls \"my file?.txt\"" << true;
        QTest::newRow("set") << "report[0-9].pdf" << true;
        QTest::newRow("unclosed set") << "*.[ab" << false;
        QTest::newRow("blank") << "   " << false;
    }
    void filterEditorValidatesWildcards()
    {
        QFETCH(QString, wildcard);
        QFETCH(bool, valid);
        TTaskFilterItem filter;
        TFilterForm form(filter);
        form.findChild<QLineEdit *>(QStringLiteral("wildcard"))->setText(wildcard);
        // The problem text and the OK button must agree in every row: no text means that OK is
        // enabled. The caption preview has to match the result for bad wildcards too.
        QCOMPARE(form.WildcardProblem().isEmpty(), valid);
        QCOMPARE(form.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled(), valid);
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("captionPreview"))->text(), form.Result().Caption());
    }

    void filterEditorKeepsAnUnchangedFilter()
    {
        // The filter selects by time of day, so its date and hour fields belong to choices that
        // are not active and must still come back. The fractions are finer than a second:
        // 0.3333333333 is a hair before 08:00. QCOMPARE lets doubles differ by about one part in
        // 10^12, while rounding this one to 08:00:00 would change it by one part in 10^10, so an
        // untouched value has to be returned as it came in.
        TTaskFilterItem filter;
        filter.FilterKind = fikDateTime;
        filter.dtSelector = fidtsTimeBetween;
        filter.dtDateBetweenStart = EncodeDate(2026, 2, 3) + 0.777777;
        filter.dtTimeBetweenStart = 0.3333333333;
        filter.dtTimeBetweenEnd = 0.9;
        filter.dtHours = 17;
        TFilterForm form(filter);
        const TTaskFilterItem out = form.Result();
        QCOMPARE(out.dtDateBetweenStart, filter.dtDateBetweenStart);
        QCOMPARE(out.dtTimeBetweenStart, filter.dtTimeBetweenStart);
        QCOMPARE(out.dtTimeBetweenEnd, filter.dtTimeBetweenEnd);
        QCOMPARE(out.dtHours, 17);
        QCOMPARE(out.Caption(), filter.Caption());
    }

    void scheduleEditorPreviewsFiveRuns()
    {
        TTaskScheduleItem item;
        item.Kind = skDaily;
        item.DailyUseStartTime = true;
        item.DailyStartTime = EncodeTime(21, 30, 0);
        // The last run lies half an hour after the daily start time of 21:30, on the same day.
        const double last = EncodeDate(2026, 6, 1) + EncodeTime(22, 0, 0);
        TScheduleItemForm form(item, last);
        const QStringList lines = form.PreviewText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 5);
        // The expected text comes from the same rules the task uses, so this checks that the form
        // shows their first run in its own format, not that the rules themselves are right.
        const QList<double> runs = TTaskPropRules::NextRuns(item, last, 5);
        QCOMPARE(lines.first(), TScheduleItemForm::RunText(runs.first()));
        QCOMPARE(form.Result().DailyStartTime, item.DailyStartTime);
        // An event kind has no times to show.
        item.Kind = skAtSystemShutdown;
        // Splitting an empty text also gives one entry, so the size is 1 for a single line of
        // explanation as well as for no text.
        TScheduleItemForm event(item, last);
        QCOMPARE(event.PreviewText().split(QLatin1Char('\n')).size(), 1);
    }

    void advancedFtpTestsTheConnection()
    {
        // A real FTP server on the local machine, so the test covers the connection and the login.
        // The folder made under its root is the one the form is given below.
        FtpTestServer server;
        QVERIFY(server.Start());
        QDir(server.Root()).mkpath(QStringLiteral("incoming"));
        TFtpServerConnection c;
        c.Address = QStringLiteral("127.0.0.1");
        c.Login = QLatin1String(FtpTestServer::User);
        c.Password = QLatin1String(FtpTestServer::Password);
        c.TlsMode = ftmWhenOffered;
        // Port 21 is only the starting value. The server's real port is typed into the form
        // afterwards, so a successful connection proves that the test uses the edited field and
        // not the value passed in.
        c.Port = 21;
        TFtpAdvancedForm form(c, QStringLiteral("/incoming"));
        form.findChild<QSpinBox *>(QStringLiteral("port"))->setValue(server.Port());
        // The spy is attached before the click, so that a result which arrives early is not
        // missed.
        QSignalSpy finished(&form, &TFtpAdvancedForm::TestFinished);
        form.findChild<QPushButton *>(QStringLiteral("test"))->click();
        QVERIFY(form.TestRunning() || !finished.isEmpty());
        QVERIFY(finished.wait(60000));
        // The first argument of the signal tells whether the test succeeded; on failure the report
        // is printed as the reason.
        QVERIFY2(finished[0][0].toBool(), qPrintable(form.TestReport()));
        QVERIFY(form.TestReport().contains(QStringLiteral("Connected and logged in")));
        // OK hands back the edited fields.
        QCOMPARE(form.Result().Port, server.Port());
        QCOMPARE(form.Result().Login, c.Login);
    }

    void multipleFolderChooser()
    {
        // Two folders at the start and two added give three, because the repeated "/srv/a" is
        // dropped. The order of entry is kept.
        TMultiFolderForm form({QStringLiteral("/srv/a"), QStringLiteral("/srv/b")});
        form.AddFolder(QStringLiteral("/srv/a")); // already there
        form.AddFolder(QStringLiteral("/srv/c"));
        QCOMPARE(form.Chosen(), QStringList({"/srv/a", "/srv/b", "/srv/c"}));
    }

    void filterTestCountsLargeFiles()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        QDir(root).mkpath(QStringLiteral("sub/empty"));
        QFile big(root + QStringLiteral("/sub/disk.img"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // 5 * 2^30 is 5368709120, more than the 4294967295 that fits into 32 bits, so a size or a
        // sum cut to 32 bits shows up in the totals below.
        QVERIFY(big.resize(qint64(5) << 30)); // sparse: no blocks are used
        big.close();
        QFile small(root + QStringLiteral("/note.txt"));
        QVERIFY(small.open(QIODevice::WriteOnly));
        small.write("hello");
        small.close();
        QFile tmp(root + QStringLiteral("/skip.tmp"));
        QVERIFY(tmp.open(QIODevice::WriteOnly));
        tmp.close();

        TTask task;
        task.ID = QStringLiteral("T1");
        task.SourceFolders = {{root, true, {}}};
        // The destination lies beside the scanned root, not inside it.
        task.DestLocal = root + QStringLiteral("/../elsewhere");
        TTaskFilterItem exclude;
        exclude.FilterType = fitExclude;
        exclude.fnWildcard = QStringLiteral("*.tmp");
        task.Filters = {exclude, TTaskFilterItem()};
        TFiltersTestForm form(task);
        form.Scan();
        // The files are disk.img and note.txt; skip.tmp falls to the exclusion. The extra 5 bytes
        // are "hello". The folders are "sub" and "sub/empty", so an empty folder counts and the
        // root does not.
        QCOMPARE(form.Files(), 2);
        QCOMPARE(form.Bytes(), uint64_t(5368709120ULL) + 5);
        QCOMPARE(form.Folders(), 2);
        const QString bigSize = QLocale().toString(qulonglong(5368709120ULL));
        // Column 1 holds the size, written with the digit grouping of the locale, and column 0 the
        // path. The large file must be listed with its full size and the excluded one not at all.
        QVERIFY(!form.List()->findItems(bigSize, Qt::MatchExactly, 1).isEmpty());
        QVERIFY(form.List()->findItems(QStringLiteral("skip.tmp"), Qt::MatchEndsWith, 0).isEmpty());
    }
    // The scheduler page over a stand-in crontab that keeps its table in a file: entries are
    // written at once, another program's line stays as it was, and Remove takes ours away.
    void schedulerPageWritesTheCrontab()
    {
        QTemporaryDir dir;
        const QString table = dir.filePath(QStringLiteral("table"));
        QFile other(table);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("MAILTO=me\n15 1 * * * /usr/bin/other-job --flag\n");
        other.close();
        QFile script(dir.filePath(QStringLiteral("crontab")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // "-l" prints the table and "-" replaces it from standard input; any other argument fails
        // with 2. The new table is written beside the old one and then moved over it, so a reader
        // never finds half a table.
        script.write(
            "#!/bin/sh\nt=\"" + table.toUtf8()
            + "\"\ncase \"$1\" in\n"
              "-l) cat \"$t\" ;;\n-) cat > \"$t.new\" && mv \"$t.new\" \"$t\" ;;\n*) exit 2 ;;\nesac\n");
        // The script has to be closed before it is started, because Linux refuses to run a file
        // that is still open for writing. It also needs the execute bit to be found through PATH.
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        // The test folder goes first, so "crontab" resolves to the script. The old PATH stays
        // behind it because the script needs cat and mv.
        qputenv("PATH", dir.path().toUtf8() + ':' + path);

        TTask task;
        task.Name = QStringLiteral("Nightly");
        task.ID = QStringLiteral("0123456789ABCDEF01234");
        TMsSchedulerPage page;
        page.Load(task);
        auto *add = page.findChild<QPushButton *>(QStringLiteral("schedulerNew"));
        QVERIFY(add && add->isEnabled());
        // Takes the place of the interactive editor: it fills in the text and returns true, as if
        // the user had accepted it. The blank line between the two triggers must not become an
        // entry.
        TMsSchedulerPage::SetScheduleEditor([](QWidget *, QString *s) {
            *s = QStringLiteral("0 3 * * *\n\n@weekly");
            return true;
        });
        add->click();
        const auto read = [&] {
            QFile f(table);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        QString now = read();
        QVERIFY(now.startsWith(QStringLiteral("MAILTO=me\n15 1 * * * /usr/bin/other-job --flag\n")));
        QCOMPARE(now.split(QLatin1Char('\n')).filter(task.ID).size(), 3); // the marker and two triggers
        QVERIFY(page.findChild<QPlainTextEdit *>(QStringLiteral("schedulerList"))
                    ->toPlainText()
                    .contains(QStringLiteral("@weekly")));

        // Remove asks for confirmation in a message box that would otherwise wait for a user.
        ModalDriver yes([](QWidget *w) {
            if (auto *box = qobject_cast<QMessageBox *>(w))
                ModalDriver::Click(box, QMessageBox::Yes);
        });
        page.findChild<QPushButton *>(QStringLiteral("schedulerRemove"))->click();
        // The table must equal the starting text to the byte, its last line break included.
        QCOMPARE(read(), QStringLiteral("MAILTO=me\n15 1 * * * /usr/bin/other-job --flag\n"));
        // The editor function is static and would outlive this test, and with PATH the same holds
        // for the whole process, so both are put back.
        TMsSchedulerPage::SetScheduleEditor({});
        qputenv("PATH", path);
    }
};

QTEST_MAIN(TstTaskPropEditors)
#include "tst_taskpropeditors.moc"
