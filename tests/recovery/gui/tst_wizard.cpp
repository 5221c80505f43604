// The wizard driven as a user drives it, over a FAT image made here: navigation and its button
// rules, the file-types check, both scans, marking and recovering the found files (bytes
// compared), and the auto-pilot running from page 5 to page 9 on its own.
#include "CardImage.h"
#include "WizardDriver.h"

#include "recovery/FileFormats.h"
#include "recovery/FileTypesModel.h"
#include "recovery/RecoveryMain.h"
#include "recovery/RecoverySession.h"
#include "recovery/ThumbnailDecoder.h"
#include "recovery/gui/AutopilotPage.h"
#include "recovery/gui/DrivePropertiesDialog.h"
#include "recovery/gui/DrivesPage.h"
#include "recovery/gui/FileExistsDialog.h"
#include "recovery/gui/FilePropertiesDialog.h"
#include "recovery/gui/FinishPage.h"
#include "recovery/gui/MainForm.h"
#include "recovery/gui/PreviewPane.h"
#include "recovery/gui/RecoverDialog.h"
#include "recovery/gui/RecoveryProgressDialog.h"
#include "recovery/gui/ResultsModel.h"
#include "recovery/gui/ResultsPage.h"
#include "recovery/gui/ScanPage.h"
#include "recovery/gui/TypesPage.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

// Works the wizard's pages through their own buttons over one card image that initTestCase builds
// once. A test gets its own session, form, registry and target folder from start(), then moves
// with next() where no question may come up, or nextWithQuestion() where one may. Dialogs opened
// by a click are answered by a watch from WhenShown, which has to be armed before that click and
// is checked with Answered() after it. Results are judged from page indexes, scan states and the
// bytes below the target folder.
class TestWizard : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    TCardImage m_card;
    // Counted up by start(), so that the first run gets reg1.db and out1/, the second reg2.db and
    // out2/, and no test meets the files or settings of another.
    int m_run = 0;

    // The order of the members matters: the form is built on *session, and members are destroyed
    // in reverse order, so the form goes before the session it refers to. Moving a Run leaves both
    // objects at their addresses.
    struct Run
    {
        std::unique_ptr<TRecoverySession> session;
        std::unique_ptr<TMainForm> form;
        QString target;
    };

    // The settings and the formats to search are set before the form is built on the session, so
    // the pages start out from these values.
    Run start()
    {
        Run r;
        ++m_run;
        r.session = std::make_unique<TRecoverySession>(m_dir.filePath(QStringLiteral("reg%1.db").arg(m_run)));
        r.session->Start(true);
        TRecoverySettings &s = r.session->Settings;
        // With this and the next question off, closing the form or pressing Stop needs no armed
        // watch; stopLeavesTheScanPage relies on that.
        s.ConfirmationsShutdown = false;
        s.ConfirmationsScanAbort = false;
        r.target = m_dir.filePath(QStringLiteral("out%1/").arg(m_run));
        s.RecoveryTargetFolder = r.target;
        for (auto &f : r.session->Formats.Formats)
            f->Search = !f->Deleted;
        // These calls take no session, so what they change outlives a run. Clearing the images
        // keeps a card added by an earlier test out of this one, where reachScan expects that no
        // drive is chosen yet.
        DriveListDevices(0);
        DriveClearImages();
        r.form = std::make_unique<TMainForm>(*r.session);
        r.form->show();
        return r;
    }

    // For steps on which no question may appear, as nothing here would answer one. The button is
    // checked first because a click on a disabled button does nothing, and the page comparison
    // alone would hide the cause.
    static void next(TMainForm &form, int expected)
    {
        QVERIFY(form.NextButton()->isEnabled());
        QTest::mouseClick(form.NextButton(), Qt::LeftButton);
        QCOMPARE(form.PageIndex(), expected);
    }

    // Drive chosen and pages 1..4 passed: the file-system scan runs.
    static void reachScan(TMainForm &form, const QString &image)
    {
        next(form, TMainForm::DriveSelectTabSheet);
        QVERIFY(!form.NextButton()->isEnabled()); // no drive chosen yet
        QString why;
        QVERIFY2(form.Drives()->AddImage(image, &why), qPrintable(why));
        // Adding an image also makes it the current drive, so no row has to be selected before
        // Next works.
        QVERIFY(form.Main().CurrentDrive());
        next(form, TMainForm::TypesTabSheet);
        next(form, TMainForm::ModeTabSheet);
        next(form, TMainForm::AutopilotTabSheet);
        next(form, TMainForm::ScanFileSystemTabSheet);
    }

    // Next from any page; leaving a result page whose files were not recovered asks first, and
    // Yes goes on.
    void nextWithQuestion(TMainForm &form, int expected)
    {
        // The page and the expected question are worked out before the click, since the click
        // changes the page and may change the state they are read from.
        const int from = form.PageIndex();
        bool expectQuestion = false;
        for (int scan : {scanFileSystem, scanClusters}) {
            const int page = scan == scanFileSystem ? TMainForm::PreviewFileSystemTabSheet
                                                    : TMainForm::PreviewDriveSectorsTabSheet;
            // All three conditions are needed: page 6 with two files found and none recovered
            // asks, while the same page with an empty list, or after one recovery, does not.
            if (from == page && form.Main().List(scan).Count() > 0 && !form.Main().State[scan].RecoveredAny)
                expectQuestion = true;
        }
        // The watch is armed even when no question is expected. A box that comes up by mistake is
        // then answered instead of blocking the test, and the comparison with expectQuestion
        // reports it.
        QPointer<QTimer> watch =
            WhenShown<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
        QTest::mouseClick(form.NextButton(), Qt::LeftButton);
        QCOMPARE(Answered(watch), expectQuestion);
        QCOMPARE(form.PageIndex(), expected);
    }

    // Keys are paths relative to the folder, so equal names in different subfolders stay apart.
    // Callers mostly look at the values, as a recovered file may carry another name than the one
    // it was deleted under. A folder that does not exist gives an empty map.
    static QMap<QString, QByteArray> filesBelow(const QString &folder)
    {
        QMap<QString, QByteArray> out;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            out.insert(QDir(folder).relativeFilePath(path), f.readAll());
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        // Comes before any form is built, as the later checks on HasThumbnail() need a decoder. A
        // skip in this function skips all the tests of the class.
        InstallThumbnailDecoder();
        if (!TCardImage::ToolsPresent())
            QSKIP("dosfstools and mtools are needed (scripts/setup installs them)");
        QVERIFY(m_card.Build(m_dir));
    }

    // A walk through every page: the enabled buttons on arrival, and where Back leads.
    void navigation()
    {
        Run r = start();
        TMainForm &form = *r.form;
        // What a page must show on arrival. The rows below stand in page order, because the loop
        // reaches a row only by pressing Next on the one before.
        struct Row
        {
            int page;
            bool back, next, close;
        };
        const Row rows[] = {
            {TMainForm::WelcomeTabSheet, false, true, true},
            {TMainForm::DriveSelectTabSheet, true, true, true},
            {TMainForm::TypesTabSheet, true, true, true},
            {TMainForm::ModeTabSheet, true, true, true},
            {TMainForm::AutopilotTabSheet, true, true, true},
            {TMainForm::ScanFileSystemTabSheet, true, true, true}, // once the scan is done
            {TMainForm::PreviewFileSystemTabSheet, true, true, true},
            {TMainForm::ScanDriveSectorsTabSheet, true, true, true},
            {TMainForm::PreviewDriveSectorsTabSheet, true, true, true},
            {TMainForm::FinishTabSheet, true, false, true},
        };
        // The drive is added while page 0 is still showing, which is why the row for page 1 can
        // expect Next to be enabled at once.
        QVERIFY(form.Drives()->AddImage(m_card.Path));
        for (const Row &row : rows) {
            QCOMPARE(form.PageIndex(), row.page);
            if (row.page == TMainForm::ScanFileSystemTabSheet
                || row.page == TMainForm::ScanDriveSectorsTabSheet) {
                const int scan =
                    row.page == TMainForm::ScanFileSystemTabSheet ? scanFileSystem : scanClusters;
                // Arriving on a scan page starts its scan, and the row describes the buttons after
                // it has ended, so they are compared only once Done is set.
                QTRY_VERIFY_WITH_TIMEOUT(form.Main().State[scan].Done, 120000);
            }
            if (row.page == TMainForm::TypesTabSheet)
                form.Types()->SetFiltersShown(true);
            Shot(&form, QStringLiteral("page%1").arg(row.page));
            QCOMPARE(form.BackButton()->isEnabled(), row.back);
            QCOMPARE(form.NextButton()->isEnabled(), row.next);
            QCOMPARE(form.CloseButton()->isEnabled(), row.close);
            if (row.page > TMainForm::WelcomeTabSheet) {
                // Back goes one page back; Next returns (scans that are done do not run again).
                QTest::mouseClick(form.BackButton(), Qt::LeftButton);
                QCOMPARE(form.PageIndex(), row.page - 1);
                // The way back can ask again: from page 7, Back leads to page 6, whose files are
                // still not recovered, so this Next brings up the same question as the first time.
                nextWithQuestion(form, row.page);
            }
            // The last page has no Next to press; going on would look for a page 10.
            if (row.page == TMainForm::FinishTabSheet)
                break;
            nextWithQuestion(form, row.page + 1);
        }
        QCOMPARE(form.PageIndex(), int(TMainForm::FinishTabSheet));
        QCOMPARE(form.Finish()->RecoveredLabel()->text(), QStringLiteral("0"));
        QVERIFY(!form.Finish()->ExploreButton()->isEnabled());
    }

    // Page 2 keeps the user while no type is selected, unless a name mask is given.
    void typesNeedASelection()
    {
        Run r = start();
        TMainForm &form = *r.form;
        QVERIFY(form.Drives()->AddImage(m_card.Path));
        next(form, TMainForm::DriveSelectTabSheet);
        next(form, TMainForm::TypesTabSheet);
        form.Types()->Model()->UncheckAll();
        QVERIFY(r.session->Formats.NoneSelected());
        QString shown;
        // The text is copied inside the handler, because the box is closed by accept() and may be
        // gone when the comparison runs.
        QPointer<QTimer> watch = WhenShown<QMessageBox>([&shown](QMessageBox *box) {
            shown = box->text();
            box->accept();
        });
        QTest::mouseClick(form.NextButton(), Qt::LeftButton);
        QVERIFY(Answered(watch));
        QCOMPARE(form.PageIndex(), int(TMainForm::TypesTabSheet));
        QCOMPARE(shown, TFileTypesModel::NoSelectionMessage());
        // The types stay unchecked here, so it is the mask alone that lets the page go on.
        form.Types()->NameUse()->setChecked(true);
        form.Types()->Name()->setText(QStringLiteral("*.txt"));
        next(form, TMainForm::ModeTabSheet);
        QVERIFY(r.session->Settings.RecoveryFilesNameUse);
        QCOMPARE(r.session->Settings.RecoveryFilesName, QStringLiteral("*.txt"));
    }

    // Scan, mark everything found by the file system, recover through the Recover dialog and
    // compare the bytes.
    void recoversMarkedFiles()
    {
        Run r = start();
        TMainForm &form = *r.form;
        reachScan(form, m_card.Path);
        // The scan may already be over when reachScan returns, so a disabled Next is demanded only
        // while it is not done.
        QVERIFY(!form.NextButton()->isEnabled() || form.Main().State[scanFileSystem].Done);
        QTRY_VERIFY_WITH_TIMEOUT(form.Main().State[scanFileSystem].Done, 120000);
        QVERIFY(form.NextButton()->isEnabled());
        const QString log = form.Scan(scanFileSystem)->LogView()->toPlainText();
        QVERIFY2(log.startsWith(QStringLiteral("Search on drive "))
                     && log.contains(QStringLiteral("Search finished")),
                 qPrintable(log));
        next(form, TMainForm::PreviewFileSystemTabSheet);
        TResultsPage *page = form.Results(scanFileSystem);
        // One row for each deleted file and no more: the orphan picture has no directory entry, so
        // this scan cannot list it.
        QCOMPARE(page->Model()->rowCount(), m_card.Deleted.size());
        QVERIFY(!page->RecoverButton()->isEnabled());

        // One row selected: preview and information; the picture shows its thumbnail.
        for (int row = 0; row < page->Model()->rowCount(); ++row) {
            // Deleting a file on FAT overwrites the first byte of its directory entry, so the
            // match leaves open what comes before "unset.png".
            if (page->Model()->ElementAt(row)->DisplayName().contains(QStringLiteral("unset.png")))
                page->View()->selectRow(row);
        }
        QVERIFY(page->PreviewButton()->isEnabled());
        QVERIFY(page->InfoButton()->isEnabled());
        {
            // Both dialogs are opened with show(), which returns at once, and not run modally, so
            // no watch is needed. The block destroys them before the page is used again.
            TFilePropertiesDialog info(*page->Current(), r.session->Formats, &form);
            info.show();
            Shot(&info, QStringLiteral("dialog-file-properties"));
            TDrivePropertiesDialog drive(form.Main().CurrentDrive()->Index(), &form);
            drive.show();
            QVERIFY(drive.windowTitle().endsWith(QStringLiteral("Drive Properties")));
            for (int tab = 0; tab < drive.Tabs()->count(); ++tab) {
                drive.Tabs()->setCurrentIndex(tab);
                Shot(&drive, QStringLiteral("dialog-drive-properties-%1").arg(tab));
            }
        }
        QVERIFY(page->Preview()->HasThumbnail());
        QCOMPARE(page->Preview()->Picture()->pixmap().size(), QSize(96, 72));
        Shot(&form, QStringLiteral("page6-thumbnail"));
        for (int row = 0; row < page->Model()->rowCount(); ++row) {
            if (page->Model()->ElementAt(row)->DisplayName().endsWith(QStringLiteral(".txt"))) {
                page->View()->selectRow(row);
                // The picture's row was chosen before this one, so a thumbnail still present here
                // would be a leftover of that selection.
                QVERIFY(!page->Preview()->HasThumbnail());
                QVERIFY(page->Preview()->Content()->toPlainText().startsWith(QStringLiteral("milk, bread")));
                Shot(&form, QStringLiteral("page6-text"));
            }
        }

        // A header click sorts and is what the settings keep.
        QTest::mouseClick(page->View()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(page->View()->horizontalHeader()->sectionViewportPosition(3) + 5, 5));
        // The click lands five pixels inside the left edge of column 3, off the border where a
        // header is dragged to resize. That column holds the sizes, and its first click must sort
        // upwards, as the comparison of the first two rows confirms.
        QCOMPARE(r.session->Settings.GlobalFileSystemSortColumn, 3);
        QVERIFY(r.session->Settings.GlobalFileSystemSortOrderAZ);
        QVERIFY(page->Model()->ElementAt(0)->Size() <= page->Model()->ElementAt(1)->Size());

        // Recover goes by marked rows: it was disabled on arrival and becomes enabled once the
        // model has marks.
        page->Model()->SelectAll();
        QVERIFY(page->RecoverButton()->isEnabled());
        // The target folder is read straight after the click, so the whole recovery, dialog
        // included, has to be over when mouseClick returns. That is why the answer must be in
        // place beforehand.
        QPointer<QTimer> watch = WhenShown<TRecoverDialog>([](TRecoverDialog *d) {
            Shot(d, QStringLiteral("dialog-recover"));
            d->accept();
        });
        QTest::mouseClick(page->RecoverButton(), Qt::LeftButton);
        QVERIFY(Answered(watch));
        const QMap<QString, QByteArray> out = filesBelow(r.target);
        QCOMPARE(out.size(), m_card.Deleted.size());
        // Looks for each file's bytes among all the recovered contents and not under its name,
        // which recovery may have changed.
        for (auto it = m_card.Deleted.begin(); it != m_card.Deleted.end(); ++it)
            QVERIFY2(out.values().contains(it.value()),
                     qPrintable(it.key() + QStringLiteral(" not recovered; got ") + out.keys().join(u',')));
        QCOMPARE(form.Main().State[scanFileSystem].RecoveredCount, int(m_card.Deleted.size()));
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // After the recovery the progress dialog stays open with OK in place of Abort. It is
            // found among the top-level widgets, as the page offers no access to it here, and is
            // closed so that the next recovery starts without it.
            if (auto *p = qobject_cast<TRecoveryProgressDialog *>(w); p && p->isVisible()) {
                QVERIFY(p->OkButton()->isVisible());
                QVERIFY(!p->AbortButton()->isVisible());
                Shot(p, QStringLiteral("dialog-progress"));
                p->OkButton()->click();
            }
        }
        // Recovering the same files again meets their names: "rename files" for all of them.
        watch = WhenShown<TRecoverDialog>([](TRecoverDialog *d) { d->accept(); });
        // Both dialogs open within the one click below, so both watches are armed first. This one
        // answers a single time; the ticked box must carry the choice over to all the remaining
        // files.
        QPointer<QTimer> exists = WhenShown<TFileExistsDialog>([](TFileExistsDialog *d) {
            Shot(d, QStringLiteral("dialog-exists"));
            d->RenameBox()->setChecked(true);
            Shot(d, QStringLiteral("dialog-exists-rename"));
            d->Button(TExistsChoice::Rename)->click();
        });
        QTest::mouseClick(page->RecoverButton(), Qt::LeftButton);
        QVERIFY(Answered(watch));
        QVERIFY(Answered(exists));
        const QMap<QString, QByteArray> twice = filesBelow(r.target);
        QCOMPARE(twice.size(), 2 * m_card.Deleted.size());
        // Two copies of each content show that renaming kept the first recovery intact. The count
        // holds only while no two deleted files on the card have the same bytes.
        for (auto it = m_card.Deleted.begin(); it != m_card.Deleted.end(); ++it)
            QCOMPARE(twice.values().count(it.value()), 2);
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *p = qobject_cast<TRecoveryProgressDialog *>(w); p && p->isVisible())
                p->OkButton()->click();
        }

        // On to the cluster scan and the end.
        next(form, TMainForm::ScanDriveSectorsTabSheet);
        QTRY_VERIFY_WITH_TIMEOUT(form.Main().State[scanClusters].Done, 120000);
        next(form, TMainForm::PreviewDriveSectorsTabSheet);
        // The picture no directory entry knows is found by its content and recovered whole.
        TResultsPage *clusters = form.Results(scanClusters);
        // A single row also means that the deleted picture already listed by the first scan is not
        // listed a second time.
        QCOMPARE(clusters->Model()->rowCount(), 1);
        clusters->View()->selectRow(0);
        QVERIFY(clusters->Preview()->HasThumbnail());
        clusters->Model()->SelectAll();
        Shot(&form, QStringLiteral("page8-thumbnail"));
        watch = WhenShown<TRecoverDialog>([](TRecoverDialog *d) { d->accept(); });
        QTest::mouseClick(clusters->RecoverButton(), Qt::LeftButton);
        QVERIFY(Answered(watch));
        QVERIFY(filesBelow(r.target).values().contains(m_card.Orphan));
        // The orphan has just been recovered, so nextWithQuestion expects to leave this page
        // without being asked.
        nextWithQuestion(form, TMainForm::FinishTabSheet);
        // The deleted files count twice because they were recovered twice, and the orphan once: a
        // card with 3 deleted files would show 7.
        QCOMPARE(form.Finish()->RecoveredLabel()->text(), QString::number(2 * m_card.Deleted.size() + 1));
        QVERIFY(form.Finish()->ExploreButton()->isEnabled());
        Shot(&form, QStringLiteral("page9-recovered"));
    }

    // With the auto-pilot on and nothing to ask, Next on page 4 ends on page 9 by itself.
    void autoPilotRunsToTheEnd()
    {
        Run r = start();
        TMainForm &form = *r.form;
        // No watch is armed in this test, so a question about an existing file would hold up the
        // run for good.
        r.session->Settings.ConfirmationsFileOverwrite = false;
        next(form, TMainForm::DriveSelectTabSheet);
        QVERIFY(form.Drives()->AddImage(m_card.Path));
        next(form, TMainForm::TypesTabSheet);
        next(form, TMainForm::ModeTabSheet);
        next(form, TMainForm::AutopilotTabSheet);
        form.Autopilot()->AutoPilot()->setChecked(true);
        // A plain click and not next(), because the auto-pilot may have left page 5 by the time
        // the page could be compared.
        QTest::mouseClick(form.NextButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(form.PageIndex(), int(TMainForm::FinishTabSheet), 180000);
        QVERIFY(r.session->Settings.RecoveryAutoPilot);
        const QMap<QString, QByteArray> out = filesBelow(r.target);
        for (auto it = m_card.Deleted.begin(); it != m_card.Deleted.end(); ++it)
            QVERIFY2(out.values().contains(it.value()), qPrintable(it.key()));
        QVERIFY(out.values().contains(m_card.Orphan));
        const int recovered =
            form.Main().State[scanFileSystem].RecoveredCount + form.Main().State[scanClusters].RecoveredCount;
        QCOMPARE(form.Finish()->RecoveredLabel()->text(), QString::number(recovered));
        // Unlike in recoversMarkedFiles, each file is recovered once here, so the two scans
        // together give the deleted files plus the orphan.
        QCOMPARE(recovered, m_card.Deleted.size() + 1);
    }

    // Stop on page 5: the wizard stays there with Next enabled, and the auto-pilot is off.
    void stopLeavesTheScanPage()
    {
        Run r = start();
        TMainForm &form = *r.form;
        r.session->Settings.RecoveryAutoPilot = true;
        // The setting was changed directly in the session; Load() brings the page in line with it
        // before the walk passes page 4.
        form.Autopilot()->Load();
        bool stopped = false;
        // Connected before reachScan, since the first file may be found before that returns. The
        // flag limits the handler to the first file, as the signal comes again for later ones.
        connect(&form.Main(), &TRecoveryMain::FileFound, &form, [&](int scan) {
            if (scan == scanFileSystem && !stopped) {
                stopped = true;
                QVERIFY(form.Scan(scanFileSystem)->StopButton()->isEnabled());
                // While a scan runs, neither direction may be taken; Stop is the way out.
                QVERIFY(!form.NextButton()->isEnabled() && !form.BackButton()->isEnabled());
                form.Scan(scanFileSystem)->StopButton()->click();
            }
        });
        reachScan(form, m_card.Path);
        // A cancelled scan counts as done too, so Done ends the wait and Cancelled below tells the
        // two endings apart.
        QTRY_VERIFY_WITH_TIMEOUT(form.Main().State[scanFileSystem].Done, 120000);
        QVERIFY(stopped);
        QTest::qWait(200); // no auto-pilot step may follow
        QCOMPARE(form.PageIndex(), int(TMainForm::ScanFileSystemTabSheet));
        QVERIFY(form.Main().State[scanFileSystem].Cancelled);
        QVERIFY(form.NextButton()->isEnabled());
        QVERIFY(!r.session->Settings.RecoveryAutoPilot);
        // Stopping at the first file must leave the list short. The card therefore needs more than
        // one deleted file for this to hold.
        QVERIFY(form.Main().FileSystemList.Count() < m_card.Deleted.size());
    }

    // Page 4 stores the folder as typed, with its trailing separator.
    void targetFolderStoredAsTyped()
    {
        Run r = start();
        // No button is pressed: the change of the text alone must update the setting, and the
        // folder does not have to exist.
        r.form->Autopilot()->Folder()->setText(QStringLiteral("/tmp/somewhere"));
        QCOMPARE(r.session->Settings.RecoveryTargetFolder, QStringLiteral("/tmp/somewhere/"));
    }
};

// Creates a QApplication, which the widgets need, in place of the core application that suffices
// for tests without a window.
QTEST_MAIN(TestWizard)
#include "tst_wizard.moc"
