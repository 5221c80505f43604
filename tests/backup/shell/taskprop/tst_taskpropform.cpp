// The task properties dialog under the offscreen platform: the mapping as a round trip
// through the real settings store, the state rules, the checks on OK, Cancel, and the
// refusals before the dialog opens.

#include "ModalDriver.h"
#include "TaskPropFixture.h"

#include "backup/alerts/MailTestRunner.h"
#include "backup/config/Settings.h"
#include "backup/shell/taskprop/gui/DestinationPage.h"
#include "backup/shell/taskprop/gui/EmailPage.h"
#include "backup/shell/taskprop/gui/HotKeyPage.h"
#include "backup/shell/taskprop/gui/PasswordForm.h"
#include "backup/shell/taskprop/gui/SmartDetectPage.h"
#include "backup/shell/taskprop/gui/SourcePage.h"
#include "backup/shell/taskprop/gui/TaskProperties.h"
#include "backup/shell/taskprop/gui/TaskPropertiesForm.h"
#include "backup/tasks/MainData.h"
#include "tests/backup/alerts/SmtpPeer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

namespace {

using Form = TTaskPropertiesForm;

// Looks a control up by object name within one page, since names such as "useCustom" occur on
// several pages. A missing name or a type that does not fit ends the whole program through qFatal,
// so callers use the result without a null check. W may be a base class: QAbstractButton finds
// check boxes and radio buttons alike.
template <typename W>
W *Find(Form &form, int page, const char *name)
{
    W *w = form.PageWidget(page)->findChild<W *>(QLatin1String(name));
    if (!w)
        qFatal("no control %s on page %d", name, page);
    return w;
}

// setChecked() emits toggled() but not clicked(), so the rules are applied by hand here. The
// enabled states are then up to date when the call returns.
void Tick(Form &form, int page, const char *name, bool on)
{
    Find<QAbstractButton>(form, page, name)->setChecked(on);
    form.ApplyStateRules();
}

// setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user. The
// refusals that synchronizationRules() provokes through activated() are therefore not provoked
// here, and stateRules() can pick an action without a message box in the way.
void Choose(Form &form, int page, const char *name, int index)
{
    Find<QComboBox>(form, page, name)->setCurrentIndex(index);
    form.ApplyStateRules();
}

// Only sets the text. Unlike Tick and Choose it does not apply the state rules.
void Type(Form &form, int page, const char *name, const QString &text)
{
    Find<QLineEdit>(form, page, name)->setText(text);
}

// isEnabled() is also false when a parent widget is disabled, so this answers whether the user
// could reach the control, whatever switched it off. It does not depend on the page being visible.
bool Enabled(Form &form, int page, const char *name) { return Find<QWidget>(form, page, name)->isEnabled(); }

// A task that passes every check on OK.
void MakeValid(TTask &t)
{
    // The tests start from this state and spoil one thing at a time. The name matters too:
    // archiveNameFollowsTheTaskName() expects "Valid.zip" from it.
    t.Name = QStringLiteral("Valid");
    t.SourceFolders = {{QStringLiteral("/srv/data"), true, {}}};
    t.DestLocal = QStringLiteral("/srv/backup");
    // One default filter counts as an including one, which the check for File Filters on OK asks
    // for.
    t.Filters = {TTaskFilterItem()};
}

// Lets a long message be written as several adjacent literals and still be compared as one
// QString.
QString Message(const char *text) { return QString::fromUtf8(text); }

} // namespace

// The tests reach the dialog in two ways. Some build a Form and call its methods, so control stays
// with the test. Others call EditTaskProperties(), which returns only when the dialog has closed;
// for these a ModalDriver has to exist beforehand, as its function gets the open window, fills it
// in and closes it. The driver also records message boxes in Boxes, in the order they appeared.
class TstTaskPropForm : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row. The dialog remembers the page of the last OK beyond
    // its own life, so without the reset the starting page would depend on which test ran before.
    void init() { ResetTaskPropertiesPage(); }

    void roundTripIsByteIdentical()
    {
        TaskPropStore store;
        // Works on the registry object of the fixture, so SaveAll() writes to the store that
        // ExportTasks() reads.
        TMainData data(&store.Reg());
        auto owned = std::make_unique<TTask>();
        owned->GenerateId();
        FillEveryField(*owned, QStringLiteral("/home/alice"));
        // FillEveryField leaves the protection alone. Setting it here adds these fields to the
        // comparison and makes EditTaskProperties() ask for the password first.
        owned->ProtectionUseDefault = false;
        owned->ProtectionPassword = QStringLiteral("Open Sesame");
        owned->ProtectionReminder = QStringLiteral("the cave");
        // The task list takes over the task and owned is empty afterwards. The raw pointer
        // returned stays usable because data outlives its use here.
        TTask *task = data.AddTask(std::move(owned));
        QVERIFY(data.SaveAll());
        const QByteArray before = store.ExportTasks();
        // ExportTasks() returns an error text when it fails, and two equal error texts would pass
        // the comparison below. Finding the task's name rules that out.
        QVERIFY(before.contains("Nightly documents"));

        bool promptSeen = false;
        {
            // Scoped: a driver still ticking would answer the next dialog too.
            ModalDriver driver([&](QWidget *w) {
                // The password prompt comes first and the task dialog after it. The one driver
                // sees both windows and tells them apart by type.
                if (auto *prompt = qobject_cast<TPasswordForm *>(w)) {
                    promptSeen = true;
                    prompt->findChild<QLineEdit *>(QStringLiteral("password"))
                        ->setText(QStringLiteral("Open Sesame"));
                    prompt->accept();
                } else if (auto *form = qobject_cast<Form *>(w)) {
                    // Visit every page first: showing a page must not change the task.
                    for (int p = 0; p < Form::PageCount; ++p)
                        form->SelectPage(p);
                    // OK remembers the page that is showing, so going back to General also decides
                    // where the next dialog opens.
                    form->SelectPage(Form::pgGeneral);
                    form->OnOk();
                }
            });
            QVERIFY(EditTaskProperties(nullptr, *task));
        }
        QVERIFY(promptSeen);
        // Editing marks the task only while the dialog is open, so it has to be clear again after
        // OK, just as after Cancel.
        QVERIFY(!task->Editing);
        QVERIFY(data.SaveAll());
        const QByteArray after = store.ExportTasks();
        // Line by line, so that a difference names the value.
        QCOMPARE(QString::fromUtf8(after).split(QStringLiteral("\r\n")),
                 QString::fromUtf8(before).split(QStringLiteral("\r\n")));
        // Decoding turns invalid bytes into a replacement character, so two different bytes could
        // look alike in the comparison by lines. The raw arrays settle it.
        QCOMPARE(after, before);

        // The same path does write a change.
        ModalDriver rename([&](QWidget *w) {
            if (auto *prompt = qobject_cast<TPasswordForm *>(w)) {
                prompt->findChild<QLineEdit *>(QStringLiteral("password"))
                    ->setText(QStringLiteral("Open Sesame"));
                prompt->accept();
            } else if (auto *form = qobject_cast<Form *>(w)) {
                Type(*form, Form::pgGeneral, "taskName", QStringLiteral("Renamed task"));
                form->OnOk();
            }
        });
        QVERIFY(EditTaskProperties(nullptr, *task));
        QVERIFY(data.SaveAll());
        const QByteArray renamed = store.ExportTasks();
        // Without this second edit, a dialog that dropped all changes would pass the round trip
        // above.
        QVERIFY(renamed != before);
        QVERIFY(renamed.contains("Renamed task"));
    }

    void stateRules()
    {
        // One row of the table: setup changes a fresh dialog, then the named control is compared
        // with enabled. The text in what is printed when the row fails.
        struct Rule
        {
            const char *what;
            std::function<void(Form &)> setup;
            // The page that holds the control. It can differ from the page that setup touches:
            // choosing an action on General disables controls on the options and compression
            // pages.
            int page;
            const char *control;
            bool enabled;
        };
        using F = Form;
        // Index 1 of "taskAction" is Synchronization, index 1 of "destKind" is FTP and index 0 of
        // "dialEntry" is [none]. A row with an empty setup checks the state in which the dialog
        // opens for a valid task. Many rows come in pairs, one for each state of a switch, so that
        // a control which is stuck in one state fails one of them.
        const std::vector<Rule> rules = {
            {"backup: overwrite newer", [](Form &) {}, F::pgOptions, "overwriteNewer", true},
            {"sync: overwrite newer", [](Form &f) { Choose(f, F::pgGeneral, "taskAction", 1); }, F::pgOptions,
             "overwriteNewer", false},
            {"sync: use compression", [](Form &f) { Choose(f, F::pgGeneral, "taskAction", 1); },
             F::pgCompression, "compressUse", false},
            {"verify: always", [](Form &f) { Choose(f, F::pgGeneral, "taskAction", 1); }, F::pgOptions,
             "verify", true},
            {"compression off: archiver", [](Form &) {}, F::pgCompression, "archiver", false},
            {"compression on: archiver", [](Form &f) { Tick(f, F::pgCompression, "compressUse", true); },
             F::pgCompression, "archiver", true},
            {"compression on, sync: archiver",
             [](Form &f) {
                 // Compression is switched on before the action changes, so the row shows that
                 // Synchronization overrules a tick that is already there.
                 Tick(f, F::pgCompression, "compressUse", true);
                 Choose(f, F::pgGeneral, "taskAction", 1);
             },
             F::pgCompression, "archiver", false},
            {"single archive: name",
             [](Form &f) {
                 Tick(f, F::pgCompression, "compressUse", true);
                 Tick(f, F::pgCompression, "compressSingle", true);
             },
             F::pgCompression, "archiveName", true},
            {"separate archives: name",
             [](Form &f) {
                 Tick(f, F::pgCompression, "compressUse", true);
                 Tick(f, F::pgCompression, "compressSeparate", true);
             },
             F::pgCompression, "archiveName", false},
            {"built-in archiver: settings", [](Form &f) { Tick(f, F::pgCompression, "compressUse", true); },
             F::pgCompression, "archiverSettings", false},
            {"encryption on: password", [](Form &f) { Tick(f, F::pgEncryption, "cryptUse", true); },
             F::pgEncryption, "cryptPassword", true},
            {"encryption off: password", [](Form &) {}, F::pgEncryption, "cryptPassword", false},
            {"compression on: versions page", [](Form &f) { Tick(f, F::pgCompression, "compressUse", true); },
             F::pgVersions, "versionsPage", false},
            {"compression off: versions page", [](Form &) {}, F::pgVersions, "versionsPage", true},
            {"compression on: obsolete page", [](Form &f) { Tick(f, F::pgCompression, "compressUse", true); },
             F::pgObsolete, "obsoletePage", false},
            {"versions archive: folder", [](Form &f) { Tick(f, F::pgVersions, "versionsArc", true); },
             F::pgVersions, "versionsFolder", true},
            {"versions same: folder", [](Form &f) { Tick(f, F::pgVersions, "versionsSame", true); },
             F::pgVersions, "versionsFolder", false},
            {"versions none: number", [](Form &f) { Tick(f, F::pgVersions, "versionsNone", true); },
             F::pgVersions, "versionsNumber", false},
            {"versions same: number", [](Form &f) { Tick(f, F::pgVersions, "versionsSame", true); },
             F::pgVersions, "versionsNumber", true},
            {"versions all: count",
             [](Form &f) {
                 // A kind that keeps versions has to be chosen first. With "versionsNone" the
                 // whole number group is disabled, and the count would be off for that reason and
                 // not because of "versionsAll".
                 Tick(f, F::pgVersions, "versionsSame", true);
                 Tick(f, F::pgVersions, "versionsAll", true);
             },
             F::pgVersions, "versionsCount", false},
            {"versions last: count",
             [](Form &f) {
                 Tick(f, F::pgVersions, "versionsSame", true);
                 Tick(f, F::pgVersions, "versionsLast", true);
             },
             F::pgVersions, "versionsCount", true},
            {"delete: empty folders", [](Form &f) { Tick(f, F::pgObsolete, "deleteDelete", true); },
             F::pgObsolete, "deleteEmptyFolders", true},
            {"recycle: empty folders", [](Form &f) { Tick(f, F::pgObsolete, "deleteRecycle", true); },
             F::pgObsolete, "deleteEmptyFolders", true},
            {"leave: empty folders", [](Form &f) { Tick(f, F::pgObsolete, "deleteLeave", true); },
             F::pgObsolete, "deleteEmptyFolders", false},
            {"deleted archive: folder", [](Form &f) { Tick(f, F::pgObsolete, "deleteArc", true); },
             F::pgObsolete, "deletedFolder", true},
            {"deleted same: number", [](Form &f) { Tick(f, F::pgObsolete, "deleteSame", true); },
             F::pgObsolete, "deletedNumber", true},
            {"delete: number", [](Form &f) { Tick(f, F::pgObsolete, "deleteDelete", true); }, F::pgObsolete,
             "deletedNumber", false},
            {"auto-reset off: value", [](Form &f) { Tick(f, F::pgErrors, "autoReset", false); }, F::pgErrors,
             "autoResetValue", false},
            {"auto-reset on: unit", [](Form &f) { Tick(f, F::pgErrors, "autoReset", true); }, F::pgErrors,
             "autoResetUnit", true},
            {"smartdetect off: list", [](Form &f) { Tick(f, F::pgSmartDetect, "smartDetectUse", false); },
             F::pgSmartDetect, "driveList", false},
            {"smartdetect on: skip", [](Form &f) { Tick(f, F::pgSmartDetect, "smartDetectUse", true); },
             F::pgSmartDetect, "smartSkip", true},
            {"smartdetect on, no row: add",
             [](Form &f) { Tick(f, F::pgSmartDetect, "smartDetectUse", true); }, F::pgSmartDetect, "smartAdd",
             false},
            {"monitor off: kinds", [](Form &f) { Tick(f, F::pgFolderMonitor, "monitorUse", false); },
             F::pgFolderMonitor, "monitorKinds", false},
            {"monitor on: kinds", [](Form &f) { Tick(f, F::pgFolderMonitor, "monitorUse", true); },
             F::pgFolderMonitor, "monitorKinds", true},
            {"run programs default: before box", [](Form &) {}, F::pgRunPrograms, "beforeUse", false},
            {"run programs custom, before off: program",
             [](Form &f) {
                 // "useCustom" comes first because the section's controls are disabled while the
                 // default is in use. Only then does the result depend on the "beforeUse" box. The
                 // rows for bandwidth, log, alerts and mail are built the same way.
                 Tick(f, F::pgRunPrograms, "useCustom", true);
                 Tick(f, F::pgRunPrograms, "beforeUse", false);
             },
             F::pgRunPrograms, "beforeProgram", false},
            {"run programs custom, before on: program",
             [](Form &f) {
                 Tick(f, F::pgRunPrograms, "useCustom", true);
                 Tick(f, F::pgRunPrograms, "beforeUse", true);
             },
             F::pgRunPrograms, "beforeProgram", true},
            {"dial custom, [none]: disconnect",
             [](Form &f) {
                 // With the section on its own values, only the choice of [none] is left to
                 // disable the disconnect box: without a connection there is nothing to end.
                 Tick(f, F::pgAutoDial, "useCustom", true);
                 Choose(f, F::pgAutoDial, "dialEntry", 0);
             },
             F::pgAutoDial, "dialDisconnect", false},
            {"hardware default: list", [](Form &) {}, F::pgHardwareProfile, "profileList", false},
            {"bandwidth custom, off: value",
             [](Form &f) {
                 Tick(f, F::pgBandwidth, "useCustom", true);
                 Tick(f, F::pgBandwidth, "bandwidthUse", false);
             },
             F::pgBandwidth, "bandwidthValue", false},
            {"bandwidth custom, on: unit",
             [](Form &f) {
                 Tick(f, F::pgBandwidth, "useCustom", true);
                 Tick(f, F::pgBandwidth, "bandwidthUse", true);
             },
             F::pgBandwidth, "bandwidthUnit", true},
            {"password default: fields", [](Form &) {}, F::pgTaskPassword, "taskPassword", false},
            {"password custom: reminder", [](Form &f) { Tick(f, F::pgTaskPassword, "useCustom", true); },
             F::pgTaskPassword, "taskReminder", true},
            {"log custom, disabled: file",
             [](Form &f) {
                 Tick(f, F::pgLogSettings, "useCustom", true);
                 Tick(f, F::pgLogSettings, "logEnabled", false);
             },
             F::pgLogSettings, "logFile", false},
            {"log custom, enabled: size",
             [](Form &f) {
                 Tick(f, F::pgLogSettings, "useCustom", true);
                 Tick(f, F::pgLogSettings, "logEnabled", true);
             },
             F::pgLogSettings, "logMaxSize", true},
            {"alerts custom: set list", [](Form &f) { Tick(f, F::pgEventAlerts, "useCustom", true); },
             F::pgEventAlerts, "alertSet", true},
            {"alerts custom: insert disk dialog",
             [](Form &f) { Tick(f, F::pgEventAlerts, "useCustom", true); }, F::pgEventAlerts,
             "DiskSpanDialog", false},
            {"alerts custom, sound off: file",
             [](Form &f) {
                 Tick(f, F::pgEventAlerts, "useCustom", true);
                 Tick(f, F::pgEventAlerts, "StartSound", false);
             },
             F::pgEventAlerts, "StartSoundFile", false},
            {"alerts custom, email on: address",
             [](Form &f) {
                 Tick(f, F::pgEventAlerts, "useCustom", true);
                 Tick(f, F::pgEventAlerts, "ErrorEmailUse", true);
             },
             F::pgEventAlerts, "ErrorEmail", true},
            {"cpu default: choices", [](Form &) {}, F::pgCpu, "cpu6", false},
            {"power custom: battery", [](Form &f) { Tick(f, F::pgPower, "useCustom", true); }, F::pgPower,
             "batteryS", true},
            {"email custom, no auth: user",
             [](Form &f) {
                 Tick(f, F::pgEmail, "useCustom", true);
                 Tick(f, F::pgEmail, "smtpAuth", false);
             },
             F::pgEmail, "smtpUser", false},
            {"email default: server", [](Form &) {}, F::pgEmail, "smtpServer", false},
            {"local destination: FTP panel", [](Form &) {}, F::pgDestination, "ftpPanel", false},
            {"FTP destination: FTP panel", [](Form &f) { Choose(f, F::pgDestination, "destKind", 1); },
             F::pgDestination, "ftpPanel", true},
            {"FTP destination: local panel", [](Form &f) { Choose(f, F::pgDestination, "destKind", 1); },
             F::pgDestination, "localPanel", false},
        };
        for (const Rule &rule : rules) {
            // A new task and a new dialog for each row, so that no switch carries over from the
            // row before.
            TTask task;
            MakeValid(task);
            Form form(task);
            form.show();
            rule.setup(form);
            // QVERIFY2 leaves the function at the first wrong row, so the rows after it are not
            // checked in that run.
            QVERIFY2(Enabled(form, rule.page, rule.control) == rule.enabled, rule.what);
        }
    }

    void okChecks_data()
    {
        // The number picks the fault that okChecks() puts in, answer is the button to click in the
        // message box, and page is where the dialog must stand afterwards. A page of -1 means that
        // the page is not checked.
        QTest::addColumn<int>("kase");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("accepted");
        // Held as plain int because the answer column is an int; okChecks() turns the value back
        // into a button.
        const int yes = QMessageBox::Yes, no = QMessageBox::No, cancel = QMessageBox::Cancel,
                  ok = QMessageBox::Ok;
        const QString noSource =
            Message("No Source folders configured for the Task - nothing will be copied. Do you "
                    "want to correct this setting?");
        // The three answers to one question: Yes leads to the page at fault, Cancel leaves the
        // dialog on the page it was on, and No accepts the task as it is.
        QTest::newRow("no source, Yes") << 0 << yes << noSource << int(Form::pgSource) << false;
        QTest::newRow("no source, Cancel") << 0 << cancel << noSource << int(Form::pgOptions) << false;
        QTest::newRow("no source, No") << 0 << no << noSource << -1 << true;
        QTest::newRow("no destination, Yes")
            << 1 << yes
            << Message("No Destination folder configured for the Task. Do you want to correct this setting?")
            << int(Form::pgDestination) << false;
        QTest::newRow("only exclude filters, Yes")
            << 2 << yes
            << Message(
                   "No enabling File Filters configured for the Task - nothing will be copied. Please add at "
                   "least one filter of the type 'Include files matching the wildcard \"*.*\"'. Do you want "
                   "to "
                   "correct the File Filter settings?")
            << int(Form::pgFilters) << false;
        // From here on the box offers only OK, so the user cannot go on with the fault and the
        // dialog stays open in each of these rows.
        QTest::newRow("archive passwords differ")
            << 3 << ok << Message("The two archive passwords entries do not match. Please reenter passwords.")
            << int(Form::pgCompression) << false;
        QTest::newRow("encryption passwords differ")
            << 4 << ok
            << Message("The two encryption passwords entries do not match. Please reenter passwords.")
            << int(Form::pgEncryption) << false;
        QTest::newRow("encryption password empty")
            << 5 << ok << Message("The encryption password is not specified. Please enter password.")
            << int(Form::pgEncryption) << false;
        QTest::newRow("task passwords differ")
            << 6 << ok << Message("The two Task's passwords entries do not match. Please reenter passwords.")
            << int(Form::pgTaskPassword) << false;
    }

    void okChecks()
    {
        QFETCH(int, kase);
        QFETCH(int, answer);
        QFETCH(QString, message);
        QFETCH(int, page);
        QFETCH(bool, accepted);
        TTask task;
        MakeValid(task);
        // Faults 0 to 2 are put into the task before the dialog is built. The password faults can
        // only be typed in, because the second entry field is not part of the task. Spaces are
        // used here, so a check for an empty string alone would miss them.
        if (kase == 0)
            task.SourceFolders = {{QStringLiteral("   "), true, {}}};
        if (kase == 1)
            task.DestLocal = QStringLiteral("  ");
        if (kase == 2) {
            TTaskFilterItem ex;
            ex.FilterType = fitExclude;
            task.Filters = {ex};
        }
        Form form(task);
        form.show();
        // No row expects a move to the options page. Ending there therefore means that the dialog
        // stayed put, and any other page means that the check moved it.
        form.SelectPage(Form::pgOptions);
        if (kase == 3) {
            Tick(form, Form::pgCompression, "compressUse", true);
            // The entries differ only in the case of one letter, so a comparison that ignores case
            // would let them pass. The task password in case 6 does the same with "x" and "X".
            Type(form, Form::pgCompression, "compressPassword", QStringLiteral("Secret"));
            Type(form, Form::pgCompression, "compressPassword2", QStringLiteral("secret"));
        }
        if (kase == 4 || kase == 5) {
            Tick(form, Form::pgEncryption, "cryptUse", true);
            // Case 4 types two different passwords. Case 5 leaves both fields empty: they match,
            // so only the check for a missing password can refuse them.
            Type(form, Form::pgEncryption, "cryptPassword", kase == 4 ? QStringLiteral("a") : QString());
            Type(form, Form::pgEncryption, "cryptPassword2", kase == 4 ? QStringLiteral("b") : QString());
        }
        if (kase == 6) {
            Tick(form, Form::pgTaskPassword, "useCustom", true);
            Type(form, Form::pgTaskPassword, "taskPassword", QStringLiteral("x"));
            Type(form, Form::pgTaskPassword, "taskPassword2", QStringLiteral("X"));
        }
        // Has to exist before OnOk(), because the message box waits for an answer. The button
        // looked up must be one that the box offers.
        ModalDriver driver([&](QWidget *w) {
            if (auto *box = qobject_cast<QMessageBox *>(w))
                box->button(QMessageBox::StandardButton(answer))->click();
        });
        form.OnOk();
        // QTRY_VERIFY keeps the event loop running until the condition holds or its time is up, so
        // the box need not be on record at the moment OnOk() returns.
        QTRY_VERIFY(!driver.Boxes.isEmpty());
        QCOMPARE(driver.Boxes.first().text, message);
        // result() is 0, the same as Rejected, until the dialog is accepted. A refused OK leaves
        // it so.
        QCOMPARE(form.result() == QDialog::Accepted, accepted);
        if (page >= 0)
            QCOMPARE(form.CurrentPage(), page);
        if (kase == 0 && accepted) {
            // Answered No: the task keeps one source folder whose path is blank.
            QCOMPARE(task.SourceFolders.size(), size_t(1));
            QCOMPARE(task.SourceFolders.front().Folder.trimmed(), QString());
        }
    }

    void cancelRestoresListsEditedInPlace()
    {
        // Not used again in this test. Its constructor points the default settings path at a
        // temporary database, and that is what the test needs.
        TaskPropStore store;
        TTask task;
        task.GenerateId();
        FillEveryField(task, QStringLiteral("/home/bob"));
        // Each item is noted as its caption followed by 1 or 0 for enabled. Comparing the lists
        // covers the contents, the order and the check marks at once.
        QStringList filtersBefore, schedulesBefore;
        for (const TTaskFilterItem &f : task.Filters)
            filtersBefore << f.Caption() + QString::number(f.Enabled);
        for (const TTaskScheduleItem &s : task.Schedules)
            schedulesBefore << s.GetStrCaption() + QString::number(s.Enabled);
        ModalDriver driver([&](QWidget *w) {
            if (auto *form = qobject_cast<Form *>(w)) {
                auto *filters =
                    form->PageWidget(Form::pgFilters)->findChild<QTreeWidget *>(QStringLiteral("filterList"));
                // The date filter at index 1 moves down, which gives the order exclusion, default,
                // dates. The exclusion stays at index 0, where it is ticked next.
                filters->setCurrentItem(filters->topLevelItem(1));
                form->PageWidget(Form::pgFilters)
                    ->findChild<QPushButton *>(QStringLiteral("filterDown"))
                    ->click();
                // The fixture leaves this filter and the second schedule disabled, so ticking them
                // is a real change that Cancel has to take back.
                filters->topLevelItem(0)->setCheckState(0, Qt::Checked);
                auto *schedules = form->PageWidget(Form::pgSchedule)
                                      ->findChild<QTreeWidget *>(QStringLiteral("scheduleList"));
                schedules->topLevelItem(1)->setCheckState(0, Qt::Checked);
                Type(*form, Form::pgGeneral, "taskName", QStringLiteral("changed"));
                form->reject();
            }
        });
        // The dialog's edits reach the task while it is open...
        QVERIFY(!EditTaskProperties(nullptr, task));
        // ...and Cancel brings every list back.
        QStringList filtersAfter, schedulesAfter;
        for (const TTaskFilterItem &f : task.Filters)
            filtersAfter << f.Caption() + QString::number(f.Enabled);
        for (const TTaskScheduleItem &s : task.Schedules)
            schedulesAfter << s.GetStrCaption() + QString::number(s.Enabled);
        QCOMPARE(filtersAfter, filtersBefore);
        QCOMPARE(schedulesAfter, schedulesBefore);
        QCOMPARE(task.Name, QStringLiteral("Nightly documents to the archive server"));
        // The index shows that the old order is back, and the fraction of the day that the item
        // was restored exactly and not read from a date control. A caption need not show either so
        // clearly.
        QCOMPARE(task.Filters[1].dtDateBetweenEnd, EncodeDate(2026, 12, 31) + 0.123456789);
        QVERIFY(!task.Editing);
    }

    // The refusal comes before the dialog opens. Just one message box appears, the call returns
    // false and Editing is never left set. The driver answers message boxes only, so it would not
    // close a task dialog.
    void runningTaskIsRefused()
    {
        TaskPropStore store;
        TTask task;
        MakeValid(task);
        task.Running = true;
        ModalDriver driver([](QWidget *w) {
            if (auto *box = qobject_cast<QMessageBox *>(w))
                box->accept();
        });
        QVERIFY(!EditTaskProperties(nullptr, task));
        QCOMPARE(driver.Boxes.size(), 1);
        QCOMPARE(driver.Boxes[0].text,
                 Message("You can't modify properties of the running task. Please wait while "
                         "task's work finished and then try again."));
        QVERIFY(!task.Editing);
    }

    void passwordPrompt()
    {
        TTask task;
        // No driver exists yet, so a prompt would wait here for a user who never comes. Returning
        // at once is part of the check.
        QVERIFY(AskTaskPassword(nullptr, task)); // no password: no prompt
        // A password of its own counts only when the task does not use the default protection, so
        // both fields are set.
        task.ProtectionUseDefault = false;
        task.ProtectionPassword = QStringLiteral("Pw");
        // Starts as true, so that the false found below can only come from the driver having seen
        // the prompt. The task has no reminder text, which is why the button is disabled.
        bool reminderEnabled = true;
        ModalDriver wrong([&](QWidget *w) {
            if (auto *prompt = qobject_cast<TPasswordForm *>(w)) {
                reminderEnabled = prompt->ReminderButton()->isEnabled();
                // "pw" against "Pw": the password is compared with regard to case.
                prompt->findChild<QLineEdit *>(QStringLiteral("password"))->setText(QStringLiteral("pw"));
                prompt->accept();
            } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
                box->accept();
            }
        });
        // One wrong entry ends the matter. The driver would answer a second prompt in the same way
        // and cause a second box, so a count of 1 shows that there is no second try.
        QVERIFY(!AskTaskPassword(nullptr, task));
        QVERIFY(!reminderEnabled);
        QCOMPARE(wrong.Boxes.size(), 1);
        QCOMPARE(wrong.Boxes[0].text, QStringLiteral("Invalid password."));
    }

    void synchronizationRules()
    {
        TTask task;
        MakeValid(task);
        task.TaskAction = taMove;
        // The second source folder is what makes Synchronization impossible in the first part of
        // this test.
        task.SourceFolders.push_back({QStringLiteral("/srv/more"), true, {}});
        Form form(task);
        form.show();
        auto *action = Find<QComboBox>(form, Form::pgGeneral, "taskAction");
        // The entries of the box stand in the order of the action values, which is why those
        // values can be used as indexes below.
        QCOMPARE(action->currentIndex(), int(taMove));
        ModalDriver driver([](QWidget *w) {
            if (auto *box = qobject_cast<QMessageBox *>(w))
                box->accept();
        });
        // Several sources: Backup and Move raise no message...
        action->setCurrentIndex(taBackup);
        emit action->activated(taBackup);
        action->setCurrentIndex(taMove);
        emit action->activated(taMove);
        // That a box does not appear cannot be polled for. The short wait gives a queued message
        // the time to show up before the count is taken.
        QTest::qWait(100);
        QCOMPARE(driver.Boxes.size(), 0);
        // ...and Synchronization is refused with the single-source message.
        action->setCurrentIndex(taSynchronize);
        emit action->activated(taSynchronize);
        // Boxes keeps growing over the three parts of this test, as one driver serves all three
        // dialogs: the counts expected are 1, 2 and 3.
        QTRY_COMPARE(driver.Boxes.size(), 1);
        QCOMPARE(driver.Boxes[0].text,
                 Message("Synchronization is possible only with single source folder. Please "
                         "remove unnecessary folders from the list."));
        // The refusal falls back to Backup, not to Move, which was selected just before.
        QCOMPARE(action->currentIndex(), int(taBackup));

        // An FTP destination: the local-or-LAN message.
        TTask ftpTask;
        MakeValid(ftpTask);
        ftpTask.DestType = dtFtp;
        Form ftpForm(ftpTask);
        ftpForm.show();
        auto *ftpAction = Find<QComboBox>(ftpForm, Form::pgGeneral, "taskAction");
        ftpAction->setCurrentIndex(taSynchronize);
        emit ftpAction->activated(taSynchronize);
        QTRY_COMPARE(driver.Boxes.size(), 2);
        QCOMPARE(driver.Boxes[1].text,
                 Message("Synchronization is possible only with local or LAN destination folder."));
        QCOMPARE(ftpAction->currentIndex(), int(taBackup));

        // Choosing FTP while synchronizing: back to Local/LAN with an information box.
        TTask syncTask;
        MakeValid(syncTask);
        syncTask.TaskAction = taSynchronize;
        Form syncForm(syncTask);
        syncForm.show();
        auto *kind = Find<QComboBox>(syncForm, Form::pgDestination, "destKind");
        kind->setCurrentIndex(1);
        emit kind->activated(1);
        QTRY_COMPARE(driver.Boxes.size(), 3);
        QCOMPARE(driver.Boxes[2].caption, QStringLiteral("Information"));
        // Index 0 is Local/LAN: the action wins over the new destination kind, and the dialog
        // stays on Synchronization.
        QCOMPARE(kind->currentIndex(), 0);
    }

    void sourceModes()
    {
        TTask task;
        MakeValid(task);
        task.SourceFolders = {{QStringLiteral("/a"), true, {}},
                              {QStringLiteral("/b"), false, {}},
                              {QStringLiteral("/c"), true, {}}};
        Form form(task);
        form.show();
        // PageWidget() returns the general widget type. The cast relies on the page number
        // belonging to this class, and so do the other static_casts of this kind in the tests.
        auto *source = static_cast<TSourcePage *>(form.PageWidget(Form::pgSource));
        QVERIFY(source->MultipleMode());
        ModalDriver driver([](QWidget *w) {
            if (auto *box = qobject_cast<QMessageBox *>(w))
                box->accept();
        });
        // Three rows do not fit into one field, so Collapse() returns false, explains why in a box
        // and leaves the list mode on.
        QVERIFY(!source->Collapse());
        QCOMPARE(driver.Boxes.size(), 1);
        QVERIFY(driver.Boxes[0].text.startsWith(QStringLiteral("You can't collapse multiple folders list")));
        QVERIFY(source->MultipleMode());
        // Remove two rows; collapsing then moves the last row into the field.
        source->List()->setCurrentItem(source->List()->topLevelItem(0));
        source->RemoveRow();
        source->List()->setCurrentItem(source->List()->topLevelItem(0));
        source->RemoveRow();
        QVERIFY(source->Collapse());
        QVERIFY(!source->MultipleMode());
        QCOMPARE(Find<QLineEdit>(form, Form::pgSource, "folderEdit")->text(), QStringLiteral("/c"));
        TTask out;
        // Stored into an empty task, so that what is found there can only come from the page.
        source->StoreSources(out);
        QCOMPARE(out.SourceFolders.size(), size_t(1));
        // "/c" came in with true and "/b" with false, so the flag has to have travelled with its
        // own row into the single field.
        QVERIFY(out.SourceFolders[0].IncludeSubfolders);
    }

    // The task's own mail server is tried on a worker; the dialog answers meanwhile and the
    // result follows in a message box.
    void testEmailRunsOnAWorker()
    {
        // A mail server on the local machine, so that the test message is really sent and can be
        // counted.
        SmtpPeer peer;
        QVERIFY(peer.Start());
        TTask task;
        MakeValid(task);
        // The page must be on its own values, or the server typed in below would not be the one
        // that is tried.
        task.EmailSettingsUseDefault = false;
        Form form(task);
        form.show();
        auto *page = static_cast<TEmailPage *>(form.PageWidget(Form::pgEmail));
        Type(form, Form::pgEmail, "smtpServer", QStringLiteral("127.0.0.1"));
        Find<QSpinBox>(form, Form::pgEmail, "smtpPort")->setValue(peer.Port());
        Type(form, Form::pgEmail, "emailTo", QStringLiteral("me@example.net"));
        Type(form, Form::pgEmail, "emailFrom", QStringLiteral("bh@example.net"));
        ModalDriver driver([](QWidget *w) {
            if (auto *box = qobject_cast<QMessageBox *>(w))
                box->accept();
        });
        // Attached before the click, so the worker's signal cannot be missed.
        QSignalSpy done(page->Runner(), &TMailTestRunner::finished);
        auto *button = Find<QPushButton>(form, Form::pgEmail, "emailTest");
        button->click();
        // These two hold straight after the click. The work goes on in the background, and the
        // disabled button keeps a second test from starting meanwhile.
        QVERIFY(page->Runner()->Busy());
        QVERIFY(!button->isEnabled());
        QVERIFY(done.wait(60000));
        QVERIFY(done.first().first().value<TTestMailResult>().Sent);
        QCOMPARE(peer.Messages().size(), 1);
        // The box may come a little after the runner's signal, so it is waited for. The button
        // must be usable again by then.
        QTRY_COMPARE_WITH_TIMEOUT(driver.Boxes.size(), 1, 10000);
        QVERIFY(button->isEnabled());
    }

    void cdDvdDestinationIsKept()
    {
        TTask task;
        MakeValid(task);
        task.DestType = dtCdDvd;
        Form form(task);
        form.show();
        // The list has no entry for this kind, so nothing is selected and the index is -1. OK must
        // then leave DestType alone; storing the index as a kind would change the task without the
        // user touching it.
        QCOMPARE(Find<QComboBox>(form, Form::pgDestination, "destKind")->currentIndex(), -1);
        form.OnOk();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(task.DestType, dtCdDvd);
    }

    void smartDetectAddsTheChosenDisk()
    {
        TTask task;
        MakeValid(task);
        task.SmartDetectUse = true;
        Form form(task);
        form.show();
        auto *page = static_cast<TSmartDetectPage *>(form.PageWidget(Form::pgSmartDetect));
        // The first text carries the label as well, "/media/e (BACKUP)". The sixth is the bare
        // path, and that is the one expected in the "smartDrive" field.
        TDriveRow e{QStringLiteral("/media/e (BACKUP)"),
                    QStringLiteral("Removable"),
                    QStringLiteral("1,000"),
                    QStringLiteral("0000BEEF"),
                    QStringLiteral("Ready"),
                    QStringLiteral("/media/e"),
                    QStringLiteral("BACKUP")};
        TDriveRow f{QStringLiteral("/media/f"),
                    QStringLiteral("Removable"),
                    QStringLiteral("Not Available"),
                    QStringLiteral("00000000"),
                    QStringLiteral("No media"),
                    QStringLiteral("/media/f"),
                    QString()};
        // Rows are handed in directly. The page has not been selected, so the real drive list is
        // not read and cannot replace them.
        page->ShowRows({e, f});
        // The switch is on, but no row is current yet, so there is nothing to add.
        QVERIFY(!Enabled(form, Form::pgSmartDetect, "smartAdd"));
        page->Drives()->setCurrentItem(page->Drives()->topLevelItem(0));
        QVERIFY(Enabled(form, Form::pgSmartDetect, "smartAdd"));
        page->AddSelected();
        QCOMPARE(Find<QLineEdit>(form, Form::pgSmartDetect, "smartDrive")->text(),
                 QStringLiteral("/media/e"));
        QCOMPARE(Find<QLineEdit>(form, Form::pgSmartDetect, "smartLabel")->text(), QStringLiteral("BACKUP"));
        QCOMPARE(Find<QLineEdit>(form, Form::pgSmartDetect, "smartSerial")->text(),
                 QStringLiteral("0000BEEF"));
        page->Drives()->setCurrentItem(page->Drives()->topLevelItem(1));
        page->AddSelected();
        QCOMPARE(Find<QLineEdit>(form, Form::pgSmartDetect, "smartDrive")->text(),
                 QStringLiteral("/media/f"));
        // The second disk has no label. The field must be emptied, or the label of the first disk
        // would stay and describe the wrong one.
        QCOMPARE(Find<QLineEdit>(form, Form::pgSmartDetect, "smartLabel")->text(), QString());
    }

    void smartDetectReadsMountedVolumes()
    {
        TTask task;
        MakeValid(task);
        Form form(task);
        form.show();
        auto *page = static_cast<TSmartDetectPage *>(form.PageWidget(Form::pgSmartDetect));
        QCOMPARE(page->Drives()->topLevelItemCount(), 0); // not read before the page is shown
        form.SelectPage(Form::pgSmartDetect);
        // As many rows as the mounted volumes give, read without blocking the dialog.
        const int volumes = int(TDriveRows::Read().size());
        // The worker needs time, so the count is polled for up to 30 seconds. Both sides use the
        // volumes mounted at that moment, so the test does not depend on a certain machine.
        QTRY_COMPARE_WITH_TIMEOUT(page->Drives()->topLevelItemCount(), volumes, 30000);
    }

    void hotKeyValidity()
    {
        TTask task;
        MakeValid(task);
        // 0x4000 stands for Ctrl and 0x41 is the letter A.
        task.HotKey = 0x4041; // Ctrl+A
        Form form(task);
        form.show();
        auto *page = static_cast<THotKeyPage *>(form.PageWidget(Form::pgHotKey));
        QCOMPARE(page->Code(), uint16_t(0x4041));
        // Without a display no hot key can be registered.
        QCOMPARE(page->Validity(), QStringLiteral("Hot key invalid or already used by another action!"));
        Find<QPushButton>(form, Form::pgHotKey, "hotKeyReset")->click();
        // Code 0 means that no hot key is set. This is a valid state, so the text is empty and not
        // the error above.
        QCOMPARE(page->Code(), uint16_t(0));
        QCOMPARE(page->Validity(), QString());
    }

    void errorStatusAndResetNow()
    {
        TaskPropStore store;
        TTask task;
        MakeValid(task);
        task.GenerateId();
        task.ErrorFlag = true;
        // Half a day after midnight, so noon on 4 March 2026.
        task.ErrorFlagTime = EncodeDate(2026, 3, 4) + 0.5;
        ModalDriver driver([&](QWidget *w) {
            if (auto *form = qobject_cast<Form *>(w)) {
                auto *status =
                    form->PageWidget(Form::pgErrors)->findChild<QLabel *>(QStringLiteral("errorStatus"));
                QVERIFY(status->text().startsWith(QStringLiteral("ERROR! ")));
                auto *reset =
                    form->PageWidget(Form::pgErrors)->findChild<QPushButton *>(QStringLiteral("resetNow"));
                QVERIFY(reset->isEnabled());
                // The reset works on the task at once and does not wait for OK. That is why the
                // status changes while the dialog is open and why the flag stays cleared after the
                // Cancel below.
                reset->click();
                QCOMPARE(status->text(), QStringLiteral("No error"));
                QVERIFY(!reset->isEnabled());
                form->reject();
            }
        });
        QVERIFY(!EditTaskProperties(nullptr, task));
        QVERIFY(!task.ErrorFlag); // run-time state: Cancel does not bring it back
    }

    void remembersThePageOfOk()
    {
        TTask task;
        MakeValid(task);
        {
            Form form(task);
            // Page 0 here relies on init() having cleared the remembered page.
            QCOMPARE(form.CurrentPage(), 0);
            form.SelectPage(Form::pgVersions);
            // OK is what stores the page. The dialog is then destroyed at the end of the block, so
            // the next one can only know the page from outside itself.
            form.OnOk();
        }
        Form again(task);
        QCOMPARE(again.CurrentPage(), int(Form::pgVersions));
        ResetTaskPropertiesPage();
        Form fresh(task);
        QCOMPARE(fresh.CurrentPage(), 0);
    }

    void archiveNameFollowsTheTaskName()
    {
        TTask task;
        MakeValid(task);
        task.CompressUse = true;
        task.CompressFilename = QStringLiteral("Old name.7z");
        Form form(task);
        form.show();
        // Opening applies the rule: the built-in archiver makes ".zip" archives.
        auto *name = Find<QLineEdit>(form, Form::pgCompression, "archiveName");
        // "Old name.7z" has the wrong extension for this archiver, so the whole name is replaced
        // by the task's name and not just its ending.
        QCOMPARE(name->text(), QStringLiteral("Valid.zip"));
        // An empty name is the other case in which the rule fills the field.
        name->clear();
        Type(form, Form::pgGeneral, "taskName", QStringLiteral("Photos.2026"));
        form.SelectPage(Form::pgCompression); // leaving the General page applies it again
        // The text from the dot on is taken for an extension: "Photos.2026" loses ".2026" and gets
        // ".zip".
        QCOMPARE(name->text(), QStringLiteral("Photos.zip"));
        // A name with the right extension is the user's own and stays.
        name->setText(QStringLiteral("Album %DATE%.zip"));
        // Going to General and leaving it again gives the rule another chance to replace the name,
        // which it must not take this time.
        form.SelectPage(Form::pgGeneral);
        form.SelectPage(Form::pgOptions);
        QCOMPARE(name->text(), QStringLiteral("Album %DATE%.zip"));
    }

    void emailCustomFillsBlanksWithDefaults()
    {
        TTask task;
        MakeValid(task);
        task.EmailTo = QStringLiteral("typed@example.net");
        // Port 0 counts as blank and is filled from the defaults, while the address above counts
        // as typed and must stay.
        task.SmtpServerPort = 0;
        Settings().EmailSmtpServer.set(QStringLiteral("mail.default.net"));
        Settings().EmailTo.set(QStringLiteral("default@example.net"));
        Settings().EmailSmtpServerPort.store(2525);
        Form form(task);
        form.show();
        // click() emits clicked() as a user's click does, which the setChecked() in Tick does not.
        Find<QRadioButton>(form, Form::pgEmail, "useCustom")->click();
        QCOMPARE(Find<QLineEdit>(form, Form::pgEmail, "smtpServer")->text(),
                 QStringLiteral("mail.default.net"));
        // The default address is set too and differs, so this shows that filling in stops at
        // fields that already hold something.
        QCOMPARE(Find<QLineEdit>(form, Form::pgEmail, "emailTo")->text(),
                 QStringLiteral("typed@example.net"));
        QCOMPARE(Find<QSpinBox>(form, Form::pgEmail, "smtpPort")->value(), 2525);
    }
};

// Creates the QApplication that the widgets need and runs the private slots as tests. The moc file
// is included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(TstTaskPropForm)
#include "tst_taskpropform.moc"
