// Recovery runs and the rules around them: target folders, keep-structure sub-folders, safe and
// numbered names, collisions by every choice, probable sizes, aborts; the scan parameter block,
// the file-system scan's filters and the stop command.
#include "recovery/FileFormats.h"
#include "recovery/RecoveryMain.h"
#include "recovery/RecoveryPaths.h"
#include "recovery/RecoverySettings.h"
#include "recovery/ScanFilters.h"
#include "recovery/UndelLib.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdlib>
#include <cwchar>

namespace {

// Answers the questions from a script and counts them, as a user at the windows would.
class ScriptedQuestions : public TRecoveryQuestions
{
public:
    // Setting this to false plays a user who dismisses the Recover dialog; the run must then end
    // before it does anything.
    bool targetOk = true;
    QString targetFolder; // typed into the Recover dialog when set
    TProbableSizeAnswer size;
    TExistsChoice exists = TExistsChoice::Rename;
    QString saveAs;
    bool confirm = true;
    // The target question and both stop confirmations share asked. Size and overwrite questions
    // have counters of their own, so a test can check them without counting the dialog.
    int asked = 0, sizeAsked = 0, existsAsked = 0;

    // With targetFolder empty the caller's folder stays as it was passed in, like a user who
    // accepts the proposed one. The folder is filled in even when the answer is a refusal, so a
    // caller has to look at the result first.
    bool AskRecoverTarget(QString &folder, bool &, bool) override
    {
        ++asked;
        if (!targetFolder.isEmpty())
            folder = targetFolder;
        return targetOk;
    }
    TProbableSizeAnswer AskProbableSize(TBaseElement &, const TFormat &) override
    {
        ++sizeAsked;
        return size;
    }
    TExistsChoice AskFileExists(const QString &) override
    {
        ++existsAsked;
        return exists;
    }
    // An empty saveAs stands for a dismissed window and gives false; any other text is accepted as
    // the new name.
    bool AskSaveAs(const QString &, const QString &, QString &chosen) override
    {
        chosen = saveAs;
        return !saveAs.isEmpty();
    }
    bool ConfirmStopScan() override
    {
        ++asked;
        return confirm;
    }
    bool ConfirmStopRecovery() override
    {
        ++asked;
        return confirm;
    }
    bool ConfirmRemoveFormat(const QString &) override { return confirm; }
    void ShowError(const QString &) override {}
};

// Starts from a zeroed record, so fields not set here, such as Offset and Created, are 0 until a
// test fills them in. A null name with size -1 describes a file found by signature alone, with
// neither name nor size known.
TFoundFileRecord rec(int64_t id, const wchar_t *name, int64_t size = 10, uint16_t sig = 0)
{
    TFoundFileRecord r{};
    r.Id = id;
    r.Name = name;
    r.Size = size;
    r.SignatureId = sig;
    r.Flags = FOUND_FLAG_DELETED;
    return r;
}

// The parent folder must exist already, because opening a file for writing does not create
// folders. The file is closed when f goes out of scope, so its name is taken as soon as this
// returns.
void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("old");
}

} // namespace

// Drives TRecoveryMain without windows or a drive: a test fills in settings and scripted answers,
// starts a run or feeds in an engine message, then checks the result, the log lines and the
// counters. Before each test and each data row, init() replaces the settings, formats, answers and
// main object, so rows do not depend on one another. The temporary folder and the engine's
// parameter block are shared by the whole class, so tests use separate names in the one and set
// the fields they rely on in the other.
class TestRecovery : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    TRecoverySettings m_settings;
    TDataStorage m_formats;
    ScriptedQuestions m_q;
    // Works on m_settings, m_formats and m_q themselves, so a test can change them after init()
    // and the next call sees it. They are declared before this pointer and therefore outlive the
    // object.
    std::unique_ptr<TRecoveryMain> m_main;
    QStringList m_log;
    QString m_target;

    // Puts the records in the file-system list, which takes ownership; the returned pointers only
    // borrow. Positions count from 1, so two records added to an empty list get 1 and 2. The path
    // is preset to /Docs/ plus the display name, which is where the "Docs/" sub-folder in the
    // keep-structure test comes from.
    std::vector<TBaseElement *> add(std::initializer_list<TFoundFileRecord> records)
    {
        std::vector<TBaseElement *> out;
        for (const auto &r : records) {
            auto e = std::make_unique<TBaseElement>(r, m_main->FileSystemList.Count() + 1, &m_formats);
            e->PathCache = QStringLiteral("/Docs/") + e->DisplayName();
            out.push_back(m_main->FileSystemList.Add(std::move(e)));
        }
        return out;
    }

    // Matches a whole line, not a part of one, so expected texts must be complete, including the
    // target folder with its trailing slash.
    bool logged(const QString &line) const { return m_log.contains(line); }

private slots:
    // Runs once, ahead of the first init(), so the engine library is set up before any
    // TRecoveryMain exists.
    void initTestCase() { undellib::Initialize(); }

    void init()
    {
        // Static, so the number keeps rising over all tests and rows: t1/, t2/ and so on. Files
        // left by one row can't cause name collisions in the next. The folder is only named here;
        // tests that need it beforehand create it themselves.
        static int n = 0;
        m_target = m_dir.filePath(QStringLiteral("t%1/").arg(++n));
        m_settings = TRecoverySettings();
        m_settings.RecoveryTargetFolder = m_target;
        // Starting from an empty list discards formats appended and flags changed by the previous
        // test, such as PNG's Search or JPEG's default size, before the built-in ones are added
        // again.
        m_formats = TDataStorage();
        m_formats.AddBuiltIns(true);
        m_q = ScriptedQuestions();
        m_main = std::make_unique<TRecoveryMain>(m_settings, m_formats, m_q);
        m_log.clear();
        // Connected anew each time because the main object is new. Only the text is kept; the
        // number that comes with each line is dropped.
        connect(m_main.get(), &TRecoveryMain::LogLine, this,
                [this](int, const QString &t) { m_log.append(t); });
    }

    // The last part of the path is the file name and is dropped; the folders before it are joined
    // again with a trailing slash. A path that does not begin with a slash gives no sub-folder at
    // all.
    void keepStructureSubFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("sub");
        QTest::newRow("one folder") << "/Docs/a.txt"
                                    << "Docs/";
        QTest::newRow("root") << "/a.txt"
                              << "";
        QTest::newRow("not from the root") << "Docs/a.txt"
                                           << "";
        QTest::newRow("nested") << "/a/b/c.txt"
                                << "a/b/";
        QTest::newRow("doubled separators") << "//a//b/c"
                                            << "a/b/";
        // The ".." parts are left out, not resolved: resolving them would give "etc/", while the
        // expected result keeps x. The sub-folder therefore can't lead out of the target folder.
        QTest::newRow("climbing names dropped") << "/x/../../etc/passwd"
                                                << "x/etc/";
        QTest::newRow("lone separator") << "/"
                                        << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void keepStructureSubFolder()
    {
        QFETCH(QString, path);
        // QTEST compares with the column of that name in the current row, which is why "sub" is
        // not fetched above.
        QTEST(KeepStructureSubFolder(path), "sub");
    }

    // A slash inside a name becomes an underscore, so "../etc/x" turns into the single name
    // ".._etc_x". Names made only of one or two dots get an underscore in front, since they would
    // otherwise mean a folder, and an empty name becomes "_".
    void safeFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "a.txt"
                               << "a.txt";
        QTest::newRow("separator") << "../etc/x"
                                   << ".._etc_x";
        QTest::newRow("dot dot") << ".."
                                 << "_..";
        QTest::newRow("dot") << "."
                             << "_.";
        QTest::newRow("empty") << ""
                               << "_";
    }

    void safeFileName()
    {
        QFETCH(QString, name);
        QTEST(SafeFileName(name), "safe");
    }

    void validateFolder_data()
    {
        // "@" stands for the temporary folder, whose path is known only at run time. Relative
        // paths are refused, missing parents are created, and a plain file is accepted neither as
        // the folder nor as a parent.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("ok");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("relative") << "out/files/" << false;
        QTest::newRow("new with parents") << "@/a/b/c/" << true;
        QTest::newRow("existing") << "@/" << true;
        QTest::newRow("a file") << "@/file" << false;
        QTest::newRow("below a file") << "@/file/x/" << false;
    }

    void validateFolder()
    {
        QFETCH(QString, folder);
        // Made before the check so that "@/file" really is a plain file in the two rows that need
        // one.
        touch(m_dir.filePath("file"));
        folder.replace("@", m_dir.path());
        QTEST(ValidateAndCreateFolder(folder), "ok");
    }

    void numberedNames()
    {
        const QString folder = m_dir.filePath("num/");
        QDir().mkpath(folder);
        touch(folder + "report.doc");
        touch(folder + "report_1.doc");
        // The same hint goes into both of the next calls, as in a run that numbers several files
        // of one name.
        int hint = 0;
        QCOMPARE(NumberedFreeName(folder, "report", ".doc", hint), folder + "report_2.doc");
        touch(folder + "report_2.doc");
        QCOMPARE(NumberedFreeName(folder, "report", ".doc", hint), folder + "report_3.doc");
        int none = 0;
        // With a limit of 2 and both report_1 and report_2 taken, no name is left and the result
        // is an empty string. Callers have to treat that as a failure, not as a path.
        QCOMPARE(NumberedFreeName(folder, "report", ".doc", none, 2), QString());
        QString base, ext;
        // An extension that occurs twice is taken off the base both times, leaving "a" and ".txt".
        // The bar in the comparison shows where the split fell.
        SplitName("a.txt.txt", base, ext);
        QCOMPARE(base + "|" + ext, QString("a|.txt"));
    }

    void collisions_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("confirmOverwrite");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QStringList>("lines"); // "@" = the target folder
        // report.doc and report_1.doc exist already, so the first record gets number 2 and the
        // second number 3. One question is enough: the choice to rename holds for the second file
        // too.
        QTest::newRow("rename numbers past taken names")
            << int(TExistsChoice::Rename) << true << true << 1
            << QStringList{"WARNING: Auto-rename file to: @report_2.doc",
                           "WARNING: Auto-rename file to: @report_3.doc"};
        // Yes answers for one file only, so two colliding files mean two questions. The "to all"
        // choices in the other rows bring that down to one.
        QTest::newRow("yes asks each time") << int(TExistsChoice::Yes) << true << true << 2
                                            << QStringList{"WARNING: Overwriting file: @report.doc"};
        QTest::newRow("yes to all asks once") << int(TExistsChoice::YesToAll) << true << true << 1
                                              << QStringList{"WARNING: Overwriting file: @report.doc"};
        // The scripted answer is Cancel, which would end the run if it were used. A true result
        // with no questions shows that the setting bypasses the window.
        QTest::newRow("overwrite confirmation off") << int(TExistsChoice::Cancel) << false << true << 0
                                                    << QStringList{"WARNING: Overwriting file: @report.doc"};
        // Refusing to overwrite leads on to the question for another name, which the script
        // answers with other.doc.
        QTest::newRow("no with another name")
            << int(TExistsChoice::NoToAll) << true << true << 1
            << QStringList{"WARNING: Recovering file under new name: @other.doc"};
        QTest::newRow("cancel ends the run")
            << int(TExistsChoice::Cancel) << true << false << 1 << QStringList{"Recovery aborted!"};
    }

    void collisions()
    {
        QFETCH(int, choice);
        QFETCH(bool, confirmOverwrite);
        QFETCH(bool, result);
        QFETCH(int, asked);
        QFETCH(QStringList, lines);
        // init() only names the target folder, and touch() can't create it, so this has to come
        // first.
        QDir().mkpath(m_target);
        touch(m_target + "report.doc");
        touch(m_target + "report_1.doc");
        // Auto-pilot does not answer the overwrite question: the question counts in the rows are
        // reached with it switched on.
        m_settings.RecoveryAutoPilot = true;
        m_settings.ConfirmationsFileOverwrite = confirmOverwrite;
        m_q.exists = TExistsChoice(choice);
        m_q.saveAs = m_target + "other.doc";
        // Both records carry the name that is taken on disk, so each of them collides and the
        // second one shows whether the first answer was remembered.
        const auto elements = add({rec(1, L"report.doc"), rec(2, L"report.doc")});
        TSilentProgress progress;
        QCOMPARE(m_main->DoRealRecovery(true, elements, progress), result);
        QCOMPARE(m_q.existsAsked, asked);
        for (QString line : lines)
            QVERIFY2(logged(line.replace("@", m_target)), qPrintable(m_log.join('\n')));
        // No drive is open here, so the writes themselves fail: both files are handled, as failed.
        const TScanState &state = m_main->State[scanFileSystem];
        // A cancelled run counts neither file, not even the one whose question was cancelled.
        QCOMPARE(state.RecoveredCount + state.FailedCount, result ? 2 : 0);
        QCOMPARE(state.RecoveredCount, 0);
    }

    // A dismissed dialog ends the run without a trace: not even the "Recovery aborted!" line is
    // logged. A folder typed without a trailing slash is stored in the settings with one, because
    // file names are appended to it directly.
    void recoverDialog()
    {
        const auto elements = add({rec(1, L"a.txt")});
        TSilentProgress progress;
        m_q.targetOk = false;
        QVERIFY(!m_main->DoRealRecovery(true, elements, progress));
        QVERIFY(m_log.isEmpty());
        m_q.targetOk = true;
        m_q.targetFolder = m_dir.filePath("typed");
        QVERIFY(m_main->DoRealRecovery(true, elements, progress));
        QCOMPARE(m_settings.RecoveryTargetFolder, m_dir.filePath("typed") + "/");
        // One question per run, the dismissed one included.
        QCOMPARE(m_q.asked, 2);
    }

    // The target folder does not exist before the run, so both it and Docs/ inside it have to be
    // created. The sub-folder comes from the path that add() gave the element.
    void keepStructureCreatesSubFolder()
    {
        m_settings.RecoveryAutoPilot = true;
        m_settings.RecoveryKeepFolderStructure = true;
        TSilentProgress progress;
        QVERIFY(m_main->DoRealRecovery(true, add({rec(1, L"a.txt")}), progress));
        QVERIFY(QFileInfo(m_target + "Docs").isDir());
        QVERIFY(logged(QString("Recovering file: a.txt (from /Docs/a.txt to %1Docs/)").arg(m_target)));
    }

    void unusableTarget()
    {
        touch(m_dir.filePath("plainfile"));
        // The path ends in a slash but names a plain file, so no folder can be made there. The run
        // logs the path it could not use and then the general abort line.
        m_settings.RecoveryTargetFolder = m_dir.filePath("plainfile") + "/";
        m_settings.RecoveryAutoPilot = true;
        TSilentProgress progress;
        QVERIFY(!m_main->DoRealRecovery(true, add({rec(1, L"a.txt")}), progress));
        QVERIFY(logged("Can't create folder " + m_settings.RecoveryTargetFolder));
        QVERIFY(logged("Recovery aborted!"));
    }

    void abortedRun()
    {
        m_settings.RecoveryAutoPilot = true;
        TSilentProgress progress;
        m_settings.ConfirmationsRecoveryAbort = true;
        m_q.confirm = false;
        // With confirmation on, a "no" leaves the progress object running; the "yes" that follows
        // takes effect.
        QVERIFY(!progress.RequestAbort(m_settings, m_q));
        m_q.confirm = true;
        QVERIFY(progress.RequestAbort(m_settings, m_q));
        // The abort was requested before the run starts. The run must honour it and not reset it,
        // and it ends with false and a log line.
        QVERIFY(!m_main->DoRealRecovery(true, add({rec(1, L"a.txt")}), progress));
        QVERIFY(logged("Recovery aborted!"));
    }

    // Going by the rows, action 0 recovers, 1 skips and 2 cancels; scope 0 covers this file, 1 the
    // session and 2 future sessions too. Typed sizes are in KB, so 100 gives 102400 bytes. JPEG's
    // default is 3072 KB, which is used wherever no usable size is typed.
    void probableSize_data()
    {
        QTest::addColumn<bool>("autoPilot");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("scope");
        QTest::addColumn<bool>("result");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("defaultKb");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("written"); // a "Recovering file" line
        QTest::newRow("auto-pilot takes the default")
            << true << 0 << "" << 0 << true << qint64(3072 * 1024) << 3072 << false << true;
        QTest::newRow("this file") << false << 0 << "100" << 0 << true << qint64(102400) << 3072 << false
                                   << true;
        // Blanks around the number are ignored. The new default of 100 KB stays in memory:
        // Modified remains false, unlike in the next row, where the change is meant to last.
        QTest::newRow("this session")
            << false << 0 << " 100 " << 1 << true << qint64(102400) << 100 << false << true;
        QTest::newRow("future sessions")
            << false << 0 << "100" << 2 << true << qint64(102400) << 100 << true << true;
        // Unusable text falls back to the default size, and the wide scope has no effect: the
        // format's default and Modified stay as they were.
        QTest::newRow("not a number")
            << false << 0 << "abc" << 2 << true << qint64(3072 * 1024) << 3072 << false << true;
        // 2097152 KB is 2147483648 bytes, one more than a signed 32-bit number can hold, so the
        // text is treated like one that is not a number.
        QTest::newRow("too large for 32 bits")
            << false << 0 << "2097152" << 2 << true << qint64(3072 * 1024) << 3072 << false << true;
        // Skipping drops only this file, so the run still succeeds, while cancel in the next row
        // makes it return false. In both cases the element ends up with the default size and no
        // "Recovering file" line appears.
        QTest::newRow("skip file") << false << 1 << "" << 0 << true << qint64(3072 * 1024) << 3072 << false
                                   << false;
        QTest::newRow("cancel") << false << 2 << "" << 0 << false << qint64(3072 * 1024) << 3072 << false
                                << false;
    }

    void probableSize()
    {
        QFETCH(bool, autoPilot);
        QFETCH(int, action);
        QFETCH(QString, text);
        QFETCH(int, scope);
        m_settings.RecoveryAutoPilot = autoPilot;
        // Answers the Recover dialog, which can appear in the rows without auto-pilot.
        m_q.targetFolder = m_target;
        m_q.size.action = TProbableSizeAnswer::Action(action);
        m_q.size.sizeKbText = text;
        m_q.size.scope = TProbableSizeAnswer::Scope(scope);
        // Size -1 means unknown, which is what brings up the size question; 83 is JPEG's signature
        // number. With no name of its own the file is shown as image_0001.JPG.
        const auto elements = add({rec(0, nullptr, -1, 83)});
        TSilentProgress progress;
        QTEST(m_main->DoRealRecovery(false, elements, progress), "result");
        QTEST(qint64(elements[0]->Size()), "size");
        QTEST(int(m_formats.FindByTitle("JPEG")->DefaultSizeKb), "defaultKb");
        QTEST(m_formats.Modified, "modified");
        QCOMPARE(m_q.sizeAsked, autoPilot ? 0 : 1);
        // filter() looks for the text anywhere in a line, which is needed because the line goes on
        // with the source and target paths.
        QTEST(!m_log.filter("Recovering file: image_0001.JPG").isEmpty(), "written");
    }

    // Two files of unknown size but a single question: the first answer serves for the second as
    // well. The choice stays in DontAskSize after the run, so it lasts as long as the main object.
    void dontAskSizeAgain()
    {
        m_q.targetFolder = m_target;
        m_q.size.action = TProbableSizeAnswer::Recover;
        m_q.size.sizeKbText = "1";
        m_q.size.dontAskAgain = true;
        TSilentProgress progress;
        QVERIFY(
            m_main->DoRealRecovery(false, add({rec(0, nullptr, -1, 83), rec(0, nullptr, -1, 83)}), progress));
        QCOMPARE(m_q.sizeAsked, 1);
        QVERIFY(m_main->DontAskSize);
    }

    void scanParams()
    {
        TFormat mine;
        mine.Title = "Mine";
        mine.Search = true; // signature -1: no flag
        m_formats.Append(mine);
        m_formats.FindByTitle("PNG")->Search = true;
        m_formats.FindByTitle("GIF")->Search = true;
        // Deleted is set on top of Search to show that the removal does not take a format out of
        // the scan selection.
        m_formats.FindByTitle("GIF")->Deleted = true; // removed formats still count
        m_settings.RecoverySectorsToRead = 64;
        m_settings.RecoveryRetryCount = 3;
        m_settings.RecoverySearchExisting = true;
        m_main->DoInitializeParams();
        // The parameter block is one shared object inside the engine library, so this reads what
        // DoInitializeParams() has just written.
        const TScanParams &p = undellib::ScanParams();
        QCOMPARE(p.RunFlag, 1);
        // 64 sectors give 64 * 1024 = 65536 bytes.
        QCOMPARE(p.ReadBufferBytes, 65536);
        QCOMPARE(p.RetryCount, 3);
        QCOMPARE(p.FreeOnly, 0);
        // Adding up the bytes counts the selected signatures, as long as a selected one is stored
        // as 1; the checks on 88 (PNG) and 85 (GIF) confirm that for two of them.
        int flags = 0;
        for (uint8_t b : p.Selection)
            flags += b;
        QCOMPARE(flags, 9 + 2); // the nine built-in selections, PNG and GIF
        QCOMPARE(int(p.Selection[88]), 1);
        QCOMPARE(int(p.Selection[85]), 1);
        // FreeOnly is the reverse of the setting: searching existing files gives 0, leaving them
        // out gives 1. The block follows a changed setting only after DoInitializeParams() has run
        // again.
        m_settings.RecoverySearchExisting = false;
        m_main->DoInitializeParams();
        QCOMPARE(undellib::ScanParams().FreeOnly, 1);
    }

    void stopScan_data()
    {
        QTest::addColumn<bool>("confirmSetting");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("asked, yes") << true << true << true;
        QTest::newRow("asked, no") << true << false << false;
        // The scripted answer is no, yet the scan is cancelled, because with the setting off the
        // question is never put.
        QTest::newRow("not asked") << false << false << true;
    }

    void stopScan()
    {
        QFETCH(bool, confirmSetting);
        QFETCH(bool, answer);
        m_settings.ConfirmationsScanAbort = confirmSetting;
        m_settings.RecoveryAutoPilot = true;
        m_q.confirm = answer;
        m_main->StopScan(scanFileSystem);
        QTEST(m_main->State[scanFileSystem].Cancelled, "cancelled");
        // Stopping a scan also switches auto-pilot off, so that no automatic recovery follows; a
        // declined stop leaves it on.
        QCOMPARE(m_settings.RecoveryAutoPilot, !m_main->State[scanFileSystem].Cancelled);
    }

    // The engine's messages as they arrive through the sink, payloads allocated as the engine does.
    void clusterHits_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<int>("signature");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("line"); // expected log line, "" = none
        QTest::newRow("selected format")
            << qint64(8192) << 88 << false << true << "File found: image_0001.PNG";
        // Offset 4096 is where the known file in the first list begins, and that match alone makes
        // the hit a duplicate. Of the rejected hits this is the one that is reported in the log.
        QTest::newRow("already in the first list")
            << qint64(4096) << 88 << false << false
            << "File found, but it is already in the first list. Skipped!";
        QTest::newRow("no signature: dropped silently") << qint64(8192) << 0 << false << false << "";
        QTest::newRow("format not selected") << qint64(8192) << 83 << false << false << "";
        // The same hit as in the first row, now arriving after the cluster scan was cancelled: it
        // is not listed, and the engine's run flag is cleared.
        QTest::newRow("cluster scan cancelled") << qint64(8192) << 88 << true << false << "";
    }

    void clusterHits()
    {
        QFETCH(qint64, offset);
        QFETCH(int, signature);
        QFETCH(bool, cancelled);
        QFETCH(QString, line);
        m_formats.FindByTitle("PNG")->Search = true;
        TFoundFileRecord known = rec(7, L"known.png");
        // rec() leaves the offset at 0, so it has to be set here for the duplicate row to find a
        // match.
        known.Offset = 4096;
        m_main->FileSystemList.Add(std::make_unique<TBaseElement>(known, 1, &m_formats));
        m_main->State[scanClusters].Cancelled = cancelled;
        // The flag lives in the shared parameter block and may still be 0 from an earlier row, so
        // it is raised here before the test looks at whether the message cleared it.
        undellib::ScanParams().RunFlag = 1;
        // Ownership goes along with the message: the test does not free the record and must not
        // touch it once it has been sent.
        auto *hit = static_cast<TFoundFileRecord *>(std::malloc(sizeof(TFoundFileRecord)));
        *hit = rec(0, nullptr, -1, uint16_t(signature));
        hit->Offset = offset;
        undellib::TEventQueue::Sink(m_main->Events(), WM_ENGINE_FILE_FOUND, 0,
                                    reinterpret_cast<intptr_t>(hit));
        // The sink only queues the message. Without this call the lists and the log would still be
        // unchanged at the checks below.
        QCoreApplication::processEvents();
        QTEST(m_main->ClusterList.Count() == 1, "added");
        QCOMPARE(m_log.size(), line.isEmpty() ? 0 : 1);
        if (!line.isEmpty())
            QCOMPARE(m_log.first(), line);
        QCOMPARE(undellib::ScanParams().RunFlag, cancelled ? 0 : 1);
    }

    void logAndReadErrors()
    {
        // Room for the five characters of "note!" and the terminating zero.
        auto *text = static_cast<wchar_t *>(std::malloc(6 * sizeof(wchar_t)));
        wcscpy(text, L"note!");
        undellib::TEventQueue::Sink(m_main->Events(), WM_ENGINE_LOG, reinterpret_cast<uintptr_t>(text), 0);
        // A message without text is legal and is logged as "<EMPTY>", not dropped.
        undellib::TEventQueue::Sink(m_main->Events(), WM_ENGINE_LOG, 0, 0);
        auto *err = static_cast<TReadErrorInfo *>(std::malloc(sizeof(TReadErrorInfo)));
        *err = TReadErrorInfo{0, EIO, 3, 1048576};
        undellib::TEventQueue::Sink(m_main->Events(), WM_ENGINE_READ_ERROR, 0,
                                    reinterpret_cast<intptr_t>(err));
        QCoreApplication::processEvents();
        // One line per message, in the order they were sent.
        QCOMPARE(m_log.size(), 3);
        QCOMPARE(m_log[0], QString("note!"));
        QCOMPARE(m_log[1], QString("<EMPTY>"));
        // The system's text for EIO differs between platforms, so the expected line is built from
        // it, not written out.
        QCOMPARE(m_log[2],
                 QString("Error: %1 (Retry Count = 3; Current Position: 1048576)").arg(qt_error_string(EIO)));
        QCOMPARE(m_main->State[scanClusters].ReadErrors, 1);
    }

    // With the filter off, the extension must belong to a format selected for the scan; with it
    // on, the masks decide instead, which is why A.TXT passes by mask while a.txt fails without
    // one. Case is ignored, semicolons separate masks, and blanks around a mask do not count.
    void nameFilter_data()
    {
        QTest::addColumn<bool>("use");
        QTest::addColumn<QString>("masks");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("passes");
        QTest::newRow("selected extension") << false << ""
                                            << "photo.NEF" << true;
        QTest::newRow("not selected, filter off") << false << ""
                                                  << "a.txt" << false;
        // "*.*" takes every name, even one without a dot, which a literal reading of the mask
        // would refuse.
        QTest::newRow("star dot star takes all") << true << "*.*"
                                                 << "noext" << true;
        QTest::newRow("mask list") << true << "report*.doc; *.txt"
                                   << "A.TXT" << true;
        QTest::newRow("mask list miss") << true << "report*.doc; *.txt"
                                        << "summary.doc" << false;
        QTest::newRow("mask prefix") << true << "report*.doc; *.txt"
                                     << "Report-2.doc" << true;
        // Quotes keep the semicolon inside the mask, so this is the single mask a;b* and not two.
        QTest::newRow("quoted semicolon") << true << "\"a;b*\""
                                          << "a;bc" << true;
        QTest::newRow("question mark") << true << "?.log"
                                       << "x.log" << true;
    }

    void nameFilter()
    {
        QFETCH(bool, use);
        QFETCH(QString, masks);
        QFETCH(QString, name);
        m_settings.RecoveryFilesNameUse = use;
        m_settings.RecoveryFilesName = masks;
        // The last argument is the current time as a day number, fixed so that results do not
        // depend on the clock.
        const TScanFilters filters(m_settings, m_formats, 45000.0);
        QTEST(filters.NamePasses(name), "passes");
    }

    // Sign 0 is equal, 1 greater and 2 less. The unit depends on the filter: for sizes 1 is KB and
    // 2 is MB, for ages 1 is hours, 2 days and 3 weeks. Columns that a row's filter does not use
    // are just filled with zeros or small values.
    void otherFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("sign");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("unit");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<double>("created");
        QTest::addColumn<bool>("passes");
        QTest::newRow("size equal") << "size" << 0 << 2 << 1 << qint64(2048) << 0.0 << true;
        QTest::newRow("size greater fails on equal") << "size" << 1 << 2 << 1 << qint64(2048) << 0.0 << false;
        // 1048575 is one byte below 1 MB, the largest size that still counts as less.
        QTest::newRow("size less in MB") << "size" << 2 << 1 << 2 << qint64(1048575) << 0.0 << true;
        // The current time is 45000.0, so two days put the limit at 44998.0: 44998.5 is kept and
        // 44997.5 in the next row is dropped.
        QTest::newRow("age 2 days kept") << "age" << 0 << 2 << 2 << qint64(1) << 44998.5 << true;
        QTest::newRow("age 2 days dropped") << "age" << 0 << 2 << 2 << qint64(1) << 44997.5 << false;
        QTest::newRow("age 1 week") << "age" << 0 << 1 << 3 << qint64(1) << 44993.5 << true;
        // Three hours are 0.125 of a day, so the limit is 44999.875 and a file created at 44999.8
        // is just too old.
        QTest::newRow("age 3 hours") << "age" << 0 << 3 << 1 << qint64(1) << 44999.8 << false;
        QTest::newRow("date inside") << "date" << 0 << 0 << 0 << qint64(1) << 44990.5 << true;
        QTest::newRow("date after") << "date" << 0 << 0 << 0 << qint64(1) << 44996.0 << false;
    }

    void otherFilters()
    {
        QFETCH(QString, filter);
        QFETCH(int, sign);
        QFETCH(int, count);
        QFETCH(int, unit);
        QFETCH(qint64, size);
        QFETCH(double, created);
        // Each row switches on one of the three filters, so a refusal can be traced to that filter
        // alone.
        m_settings.RecoveryFilesSizeUse = filter == "size";
        m_settings.RecoveryFilesSizeSign = sign;
        m_settings.RecoveryFilesSizeCount = count;
        m_settings.RecoveryFilesSizeType = unit;
        m_settings.RecoveryFilesAgeUse = filter == "age";
        m_settings.RecoveryFilesAgeCount = count;
        m_settings.RecoveryFilesAgeType = unit;
        m_settings.RecoveryFilesCreatedDateUse = filter == "date";
        m_settings.RecoveryFilesCreatedDateFrom = 44990.0;
        m_settings.RecoveryFilesCreatedDateTo = 44995.0;
        // The nef extension is among the selected formats, so the name rule can't be what rejects
        // a row.
        TFoundFileRecord r = rec(1, L"x.nef", size);
        // Turns a day number counted from 1899-12-30 into 100-nanosecond ticks since 1601-01-01,
        // the form in which records hold their times. 109205 is the number of days between the two
        // starting dates, and 864000000000 the number of ticks in a day.
        r.Created = uint64_t((created + 109205.0) * 864000000000.0);
        const TBaseElement e(r, 1, &m_formats);
        const TScanFilters filters(m_settings, m_formats, 45000.0);
        QTEST(filters.Passes(e), "passes");
    }

    void calendarAge()
    {
        // 2023-03-31 minus one month is 2023-02-28 (calendar months, not 30 days).
        const double now = 45016.5; // 2023-03-31 12:00
        // Unit 4 is months. February 2023 has no 31st, so the date falls back to the 28th, 31 days
        // earlier, and the half day for 12:00 is kept.
        QCOMPARE(TScanFilters::AgeLimit(now, 1, 4), 44985.5);
        // Unit 5 is years: 2022-03-31 12:00, which is 365 days earlier.
        QCOMPARE(TScanFilters::AgeLimit(now, 1, 5), 44651.5);
    }
};

QTEST_GUILESS_MAIN(TestRecovery)
#include "tst_recovery.moc"
