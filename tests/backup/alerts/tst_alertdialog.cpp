// The alert dialog through real widgets (offscreen), and ShowAlert's choice of dialog.
#include "backup/alerts/Alerter.h"
#include "backup/alerts/gui/AlertDialog.h"
#include "backup/alerts/gui/AlertDialogPresenter.h"
#include "common/Language.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QtTest>

#include <functional>

using Action = std::function<void(TAlertDialog *)>;
// Lets a std::function travel through a test table column. It has to stand at global scope, before
// addColumn and QFETCH use the type.
Q_DECLARE_METATYPE(Action)

namespace {

// The index counts in display order from 0 and must be within the dialog's button list.
Action Click(int index)
{
    return [index](TAlertDialog *d) { QTest::mouseClick(d->Buttons().at(index), Qt::LeftButton); };
}

// Presses a key and, if the dialog is still open afterwards, goes on with a second action. That
// shows that the key alone did not close it: had it done so, the second action would be skipped
// and the result would differ.
Action Key(Qt::Key key, Action then = {})
{
    return [key, then](TAlertDialog *d) {
        QTest::keyClick(d, key);
        if (then && d->isVisible())
            then(d);
    };
}

// The texts include the ampersands of the keyboard shortcuts.
QStringList Captions(const TAlertDialog *d)
{
    QStringList out;
    for (const QPushButton *b : d->Buttons())
        out << b->text();
    return out;
}

} // namespace

// Each slot ending in _data fills the table for the slot of the same name, which then runs once
// per row.
class TestAlertDialog : public QObject
{
    Q_OBJECT
private slots:
    void buttons_data();
    void buttons();
    void kinds_data();
    void kinds();
    void position();
    void translated();
    void showAlertDecides_data();
    void showAlertDecides();
};

void TestAlertDialog::buttons_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("result");

    const QStringList cs{"&Continue", "&Stop"};
    const int CS = abContinue | abStop, RIK = abRetry | abIgnore | abSkip;
    const QStringList rik{"&Retry", "&Ignore", "&Skip"};
    QTest::newRow("Continue") << CS << cs << Click(0) << int(arContinue);
    QTest::newRow("Stop") << CS << cs << Click(1) << int(arStop);
    // Escape acts as a press of Stop here, unlike the close box further down, which gives
    // arClosed.
    QTest::newRow("Esc chooses Stop") << CS << cs << Key(Qt::Key_Escape) << int(arStop);
    QTest::newRow("Esc chooses OK") << int(abOK) << QStringList{"&OK"} << Key(Qt::Key_Escape)
                                    << int(arContinue);
    // With both buttons present, Escape takes Stop although OK comes first in the row.
    QTest::newRow("Esc prefers Stop to OK")
        << int(abOK | abStop) << QStringList{"&OK", "&Stop"} << Key(Qt::Key_Escape) << int(arStop);
    // Escape must leave the dialog open, so the click on Skip, at index 2, decides the result.
    QTest::newRow("Esc without Stop or OK does nothing")
        << RIK << rik << Key(Qt::Key_Escape, Click(2)) << int(arSkip);
    QTest::newRow("Retry") << RIK << rik << Click(0) << int(arRetry);
    QTest::newRow("Ignore") << RIK << rik << Click(1) << int(arIgnore);
    // Yes, Continue and OK all report arContinue, so a caller cannot tell them apart by the
    // result.
    QTest::newRow("Yes") << int(abYes | abStop) << QStringList{"&Yes", "&Stop"} << Click(0)
                         << int(arContinue);
    QTest::newRow("Enter takes the first button")
        << int(abRetry | abStop) << QStringList{"&Retry", "&Stop"} << Key(Qt::Key_Return) << int(arRetry);
    QTest::newRow("close box") << CS << cs << Action([](TAlertDialog *d) { d->close(); }) << int(arClosed);
    // The captions check the fixed left-to-right order of all seven buttons; index 6 is the last
    // of them, Stop.
    QTest::newRow("every button, in display order")
        << int(abYes | abContinue | abRetry | abIgnore | abSkip | abOK | abStop)
        << QStringList{"&Yes", "&Continue", "&Retry", "&Ignore", "&Skip", "&OK", "&Stop"} << Click(6)
        << int(arStop);
    // An empty button set must not produce a dialog without a way out: it gets an OK button.
    QTest::newRow("no buttons give OK") << 0 << QStringList{"&OK"} << Click(0) << int(arContinue);
}

void TestAlertDialog::buttons()
{
    QFETCH(int, buttons);
    QFETCH(QStringList, captions);
    QFETCH(Action, action);
    QFETCH(int, result);

    // The hook only looks and acts; the checks follow once the dialog has closed.
    TAlertDialogPresenter presenter;
    // steps and tabOrder start as true because a single button leaves nothing to compare in the
    // loop; the others must be set by the hook.
    bool seen = false, steps = true, tabOrder = true, firstFocused = false, onTop = false, modal = false;
    QStringList shown;
    int left = -1, right = -2;
    // A failed QVERIFY only returns from the function it stands in. Inside this lambda it would
    // leave the dialog open and the test running on, so findings are stored in locals.
    presenter.SetShownHook([&](TAlertDialog *d) {
        seen = true;
        shown = Captions(d);
        const QList<QPushButton *> b = d->Buttons();
        for (int i = 1; i < b.size(); ++i) {
            // Measures from left edge to left edge, so the result does not depend on the width of
            // the captions.
            steps = steps && b.at(i)->x() - b.at(i - 1)->x() == TAlertDialog::ButtonStep;
            tabOrder = tabOrder && b.at(i - 1)->nextInFocusChain() == b.at(i);
        }
        firstFocused = d->focusWidget() == b.first();
        // Positions are mapped to the dialog, since x() alone is relative to the button's parent.
        // The free space on both sides is compared after the dialog has closed.
        left = b.first()->mapTo(d, QPoint(0, 0)).x();
        right = d->width() - (b.last()->mapTo(d, QPoint(0, 0)).x() + b.last()->width());
        onTop = d->windowFlags() & Qt::WindowStaysOnTopHint;
        modal = d->isModal();
        action(d);
        // Keeps Present from waiting forever when an action has no effect.
        if (d->isVisible())
            d->done(-1); // the action did not close it
    });
    QCOMPARE(presenter.Present(QStringLiteral("Docs"), akError, TAlertButtons::fromInt(buttons),
                               QStringLiteral("Disk error")),
             result);
    // Without this check, a presenter that never called the hook would be noticed only through
    // unrelated values.
    QVERIFY(seen);
    QCOMPARE(shown, captions);
    QVERIFY2(steps, "each button 87 pixels from the previous one's left edge");
    QVERIFY2(tabOrder, "tab order follows the buttons");
    QVERIFY2(firstFocused, "the first button has the focus");
    // One pixel of difference is allowed, as an odd remainder cannot be split evenly.
    QVERIFY2(qAbs(left - right) <= 1,
             qPrintable(QStringLiteral("row centred: %1 vs %2").arg(left).arg(right)));
    QVERIFY(onTop);
    QVERIFY(modal);
}

void TestAlertDialog::kinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<int>("picture");
    QTest::newRow("startup") << int(akStartup) << "Task Startup" << int(TAlertPicture::Start);
    // File and folder alerts share a heading and differ only in the picture.
    QTest::newRow("file") << int(akFileOperation) << "File/Folder Operation" << int(TAlertPicture::File);
    QTest::newRow("folder") << int(akFolderOperation) << "File/Folder Operation"
                            << int(TAlertPicture::Folder);
    QTest::newRow("disk span") << int(akDiskSpan) << "Destination media is full. Please, insert new disk!"
                               << int(TAlertPicture::DiskSpan);
    QTest::newRow("finish") << int(akFinish) << "Task Finished" << int(TAlertPicture::Finish);
    QTest::newRow("error") << int(akError) << "Error" << int(TAlertPicture::Error);
    QTest::newRow("warning") << int(akWarning) << "Warning" << int(TAlertPicture::Warning);
}

void TestAlertDialog::kinds()
{
    QFETCH(int, kind);
    QFETCH(QString, heading);
    QFETCH(int, picture);
    // Combines a run of 60 characters without a break with a sentence repeated twelve times, to
    // strain both the wrapping and the height of the message.
    const QString longText = QStringLiteral("Can't copy /very/long/path/") + QString(60, QLatin1Char('x'))
                             + QStringLiteral(" because the destination disk is full. ").repeated(12);
    // The angle brackets in the task name must come back unchanged in the task line. The dialog is
    // examined without being shown.
    TAlertDialog d(QStringLiteral("Nightly <docs>"), TAlertKind(kind), abOK, longText);
    QCOMPARE(d.windowTitle(), QStringLiteral("Brackenhold Alert"));
    QCOMPARE(d.TaskLine(), QStringLiteral("Task: Nightly <docs>"));
    QCOMPARE(d.Heading(), heading);
    QCOMPARE(int(d.Picture()), picture);
    QCOMPARE(d.Message(), longText);
    auto *message = d.findChild<QLabel *>(QStringLiteral("lblMessage"));
    QVERIFY(message && message->wordWrap());
    // The width must stay at the constant in spite of the unbreakable path.
    QCOMPARE(message->width(), TAlertDialog::MessageWidth);
    QVERIFY(d.findChild<QScrollArea *>(QStringLiteral("scrollMessage")));
}

void TestAlertDialog::position()
{
    TAlertDialogPresenter presenter;
    const QPoint center = QGuiApplication::primaryScreen()->availableGeometry().center();
    QPoint opened;
    // Records where the first dialog opened, then moves it, as the second half of the test depends
    // on the place it was left at.
    presenter.SetShownHook([&](TAlertDialog *d) {
        opened = d->frameGeometry().center();
        d->move(37, 41); // the user drags it away
        d->done(arContinue);
    });
    presenter.Present(QStringLiteral("T"), akFinish, abOK, QStringLiteral("done"));
    // Two pixels of tolerance for rounding when the centres are worked out.
    QVERIFY2(qAbs(opened.x() - center.x()) <= 2 && qAbs(opened.y() - center.y()) <= 2,
             qPrintable(QStringLiteral("centred: %1,%2 vs %3,%4")
                            .arg(opened.x())
                            .arg(opened.y())
                            .arg(center.x())
                            .arg(center.y())));

    // The same presenter is used again with another kind of alert and other buttons: the position
    // belongs to the presenter, not to the kind.
    presenter.SetShownHook([&](TAlertDialog *d) {
        opened = d->pos();
        d->done(arContinue);
    });
    presenter.Present(QStringLiteral("T"), akError, abContinue | abStop, QStringLiteral("again"));
    QCOMPARE(opened, QPoint(37, 41));
}

void TestAlertDialog::translated()
{
    QTemporaryDir dir;
    QFile lng(dir.filePath(QStringLiteral("Deutsch.lng")));
    QVERIFY(lng.open(QIODevice::WriteOnly));
    // There is no entry for the Continue button, so its built-in caption must remain. The lblTask
    // caption is a decoy: the task line has to be built from strTask.
    lng.write("[AlertForm]\nAlertForm.Caption=Brackenhold Alarm\nAlertForm.btnStop.Caption=&Halt\n"
              "AlertForm.lblTask.Caption=not this\n[Misc]\nstrTask=Aufgabe\nstrAlerterError=Fehler\n");
    // Closing writes the buffered text to disk before LoadLanguageFile reads it.
    lng.close();
    SetLanguageFolder(dir.path());
    QVERIFY(LoadLanguageFile(QStringLiteral("Deutsch.lng")));
    TAlertDialog d(QStringLiteral("Docs"), akError, abContinue | abStop, QStringLiteral("m"));
    // Released before the comparisons, because a failed one returns at once and would leave the
    // German texts loaded for later tests. The dialog must have taken its texts already.
    ReleaseLanguageFile();
    QCOMPARE(d.windowTitle(), QStringLiteral("Brackenhold Alarm"));
    QCOMPARE(Captions(&d), (QStringList{"&Continue", "&Halt"}));
    QCOMPARE(d.TaskLine(), QStringLiteral("Aufgabe: Docs"));
    QCOMPARE(d.Heading(), QStringLiteral("Fehler"));
}

void TestAlertDialog::showAlertDecides_data()
{
    QTest::addColumn<bool>("manual");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("withPresenter");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("result");

    // Scheduled: Start dialog on; Manual: Error dialog on; Silent: Finish dialog on.
    QTest::newRow("scheduled start dialog, Esc stops")
        << false << false << true << int(akStartup) << int(arStop);
    QTest::newRow("manual run ignores the scheduled start dialog")
        << true << false << true << int(akStartup) << int(arNone);
    QTest::newRow("manual error dialog") << true << false << true << int(akError) << int(arStop);
    QTest::newRow("scheduled error dialog off") << false << false << true << int(akError) << int(arNone);
    // Both flags are set and only the silent settings have the Finish dialog on, so a dialog
    // proves which group was consulted.
    QTest::newRow("silent mode wins over manual") << true << true << true << int(akFinish) << int(arStop);
    QTest::newRow("silent start dialog off") << false << true << true << int(akStartup) << int(arNone);
    // Folder alerts have no switch of their own in this test; FileDialog governs them too.
    QTest::newRow("folder alert decided by File")
        << false << false << true << int(akFolderOperation) << int(arStop);
    // The same alert as in the first row, but without a presenter it gives arNone.
    QTest::newRow("no window: no dialog") << false << false << false << int(akStartup) << int(arNone);
}

void TestAlertDialog::showAlertDecides()
{
    QFETCH(bool, manual);
    QFETCH(bool, silent);
    QFETCH(bool, withPresenter);
    QFETCH(int, kind);
    QFETCH(int, result);

    TTask task;
    task.Name = QStringLiteral("Docs");
    // Makes the task's own alert switches below count instead of the defaults.
    task.EventAlertsUseDefault = false;
    task.ScheduledAlerts.StartDialog = true;
    task.ScheduledAlerts.FileDialog = true;
    task.ManualAlerts.ErrorDialog = true;
    task.SilentAlerts.FinishDialog = true;
    task.ManualStart = manual;
    // A static setting that outlives the task, so each row sets it afresh and the end of the test
    // clears it.
    TTask::SetSilentMode(silent);

    TAlertDialogPresenter presenter;
    int shown = 0;
    presenter.SetShownHook([&](TAlertDialog *d) {
        ++shown;
        QTest::keyClick(d, Qt::Key_Escape);
    });
    TAlerter alerter;
    if (withPresenter)
        alerter.SetPresenter(&presenter);
    QCOMPARE(alerter.ShowAlert(&task, TAlertKind(kind), abContinue | abStop, QStringLiteral("Start now?")),
             result);
    // Guards against a dialog that appears although arNone is returned, and against one shown
    // twice.
    QCOMPARE(shown, result == arNone ? 0 : 1);
    TTask::SetSilentMode(false);
}

// Creates the QApplication that widgets need. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestAlertDialog)
#include "tst_alertdialog.moc"
