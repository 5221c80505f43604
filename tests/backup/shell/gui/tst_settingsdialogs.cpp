// The main window's column and log display settings, offscreen, over a real store: the
// dialogs opened from the window's menu, the choice stored under the window's keys and
// applied at once to the open window (and again to a window made later).
#include "WindowTestSetup.h"
#include "backup/config/Constants.h"
#include "backup/config/SafeRegistry.h"
#include "backup/config/Settings.h"
#include "backup/execution/TaskLogger.h"
#include "backup/shell/BackupStartup.h"
#include "backup/shell/ProgramShell.h"
#include "backup/shell/ShellUi.h"
#include "backup/shell/gui/ColumnSettingsDialog.h"
#include "backup/shell/gui/LogColors.h"
#include "backup/shell/gui/LogDisplayDialog.h"
#include "backup/shell/gui/LogModel.h"
#include "backup/shell/gui/LogPanel.h"
#include "backup/shell/gui/MainActions.h"
#include "backup/shell/gui/MainWindow.h"
#include "backup/shell/gui/TaskColumnOrder.h"
#include "backup/shell/gui/TaskListPanel.h"
#include "backup/tasks/MainData.h"
#include "platform/RegistryStore.h"
#include "tests/backup/shell/taskprop/ModalDriver.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

// Drives the column and log display dialogs through the window's own menu actions, then compares
// the result in three places: Settings(), the registry store and the widgets of the open window.
// initTestCase builds one task store, shell and window that the later slots share, so what one
// slot stores is still there for the next. withDialog triggers an action and runs a handler on the
// dialog it opens; the handler edits the controls and ends with accept or reject. The column test
// also rebuilds the window to show that the stored choice is read again.
class TestSettingsDialogs : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // These four are declared in the order they are built: the shell takes the data and the ui,
    // and the window takes all three. Members are destroyed in reverse, so the window would go
    // first even without cleanupTestCase.
    std::unique_ptr<TMainData> m_data;
    std::unique_ptr<TShellUi> m_ui;
    std::unique_ptr<TProgramShell> m_shell;
    std::unique_ptr<TMainWindow> m_win;

    void openWindow()
    {
        // The old window goes before the new one is made. Assigning alone would construct the
        // second window while the first still exists, with both working on the same store.
        m_win.reset();
        m_win = std::make_unique<TMainWindow>(*m_data, *m_shell, *m_ui);
    }
    // Triggers `action` and hands the dialog of type D to `handler`, which closes it.
    template <class D>
    void withDialog(QAction *action, const std::function<void(D *)> &handler)
    {
        // The checks on a dialog sit inside the handler, so an action that opened nothing would
        // otherwise pass unnoticed. The flag makes that a failure.
        bool seen = false;
        // Set up before the trigger, since the code that closes the dialog has to be in place when
        // it opens. Top-level widgets that are not a D are passed over.
        ModalDriver driver([&](QWidget *top) {
            if (auto *d = qobject_cast<D *>(top)) {
                seen = true;
                handler(d);
            }
        });
        action->trigger();
        QVERIFY(seen);
    }
    // Reads the registry directly instead of through Settings(), so a value that changed only in
    // memory does not match. The two bracketed texts tell a key that could not be opened from a
    // value that is not there.
    static QString stored(const char *name)
    {
        TSafeRegistry reg;
        if (!reg.OpenKeyReadOnly(QLatin1String(RegMainKey))
            && !reg.OpenKeyReadOnly(QLatin1String(RegLogDisplayKey)))
            return QStringLiteral("(no key)");
        const QString v = reg.ReadString(QLatin1String(name), QStringLiteral("(missing)"));
        reg.CloseKey();
        return v;
    }

private slots:
    void initTestCase()
    {
        StartProgramIn(m_dir);
        m_data = std::make_unique<TMainData>();
        TTask *t = m_data->CreateTask(QString());
        t->Name = QStringLiteral("docs");
        // The task has a log switch of its own, turned on, because logDisplayStoredAndApplied logs
        // a line to it and expects exactly one row.
        t->LogUseDefault = false;
        t->LogEnabled = true;
        QVERIFY(m_data->SaveAll());
        m_ui = std::make_unique<TShellUi>();
        m_shell = std::make_unique<TProgramShell>(*m_data, *m_ui);
        openWindow();
    }
    void cleanupTestCase()
    {
        // Reverse of the order of construction: the window was built over the other three, and the
        // shell over the data and the ui.
        m_win.reset();
        m_shell.reset();
        m_ui.reset();
        m_data.reset();
    }

    void columnOrderReadsSafely_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("order");
        QTest::newRow("all, first order") << "0,1,2,3,4,5"
                                          << "0,1,2,3,4,5";
        // The blank before the 5 is accepted and is gone from the formatted text.
        QTest::newRow("reordered, some hidden") << "3,0, 5"
                                                << "3,0,5";
        // Column 0 is the task name, which cannot be hidden, so a list without it gets it back in
        // front.
        QTest::newRow("name missing: shown first") << "1,2"
                                                   << "0,1,2";
        QTest::newRow("empty") << ""
                               << "0,1,2,3,4,5";
        // Columns run from 0 to 5. One bad entry drops the whole text and gives the first order;
        // the valid 0 is not kept alone.
        QTest::newRow("out of range") << "0,6"
                                      << "0,1,2,3,4,5";
        QTest::newRow("twice") << "0,1,1"
                               << "0,1,2,3,4,5";
        QTest::newRow("not numbers") << "0,x"
                                     << "0,1,2,3,4,5";
    }
    void columnOrderReadsSafely()
    {
        QFETCH(QString, text);
        QFETCH(QString, order);
        // Parse followed by Format gives the normal form of the text, so one comparison covers
        // both the order and the set of shown columns.
        QCOMPARE(TTaskColumnOrder::Format(TTaskColumnOrder::Parse(text)), order);
    }

    void columnSettingsStoredAndApplied()
    {
        QTreeView *details = m_win->TaskList()->DetailsView();
        withDialog<TColumnSettingsDialog>(m_win->Actions()->columnSettings, [](TColumnSettingsDialog *d) {
            QListWidget *list = d->List();
            QCOMPARE(list->count(), 6);
            QCOMPARE(list->item(0)->text(), QStringLiteral("Task Name"));
            QVERIFY(!(list->item(0)->flags() & Qt::ItemIsUserCheckable)); // the name always shows
            list->item(1)->setCheckState(Qt::Unchecked);                  // "Type" goes
            // Row 5 moves up four times, 5 to 4 to 3 to 2 to 1, and ends just below the name. The
            // list is then 0,5,1,2,3,4, and with column 1 unticked the stored text is 0,5,2,3,4.
            list->setCurrentRow(5);                                       // "Destination" comes second
            for (int i = 0; i < 4; ++i)
                d->MoveCurrent(-1);
            d->accept();
        });
        QCOMPARE(Settings().ViewColumns.get(), QStringLiteral("0,5,2,3,4"));
        QCOMPARE(stored("ViewColumns"), QStringLiteral("0,5,2,3,4"));
        QVERIFY(details->isColumnHidden(1));
        QCOMPARE(details->header()->visualIndex(5), 1);
        // A hidden header section still holds a visual position. Column 2 comes straight after
        // column 5 only if the hidden column 1 was moved behind it; left in its place, it would
        // push column 2 to position 3.
        QCOMPARE(details->header()->visualIndex(2), 2);

        // Cancel changes nothing; a window made later (the next start) shows the same.
        withDialog<TColumnSettingsDialog>(m_win->Actions()->columnSettings, [](TColumnSettingsDialog *d) {
            d->List()->item(2)->setCheckState(Qt::Unchecked);
            d->reject();
        });
        QCOMPARE(Settings().ViewColumns.get(), QStringLiteral("0,5,2,3,4"));
        openWindow();
        details = m_win->TaskList()->DetailsView();
        QVERIFY(details->isColumnHidden(1));
        QCOMPARE(details->header()->visualIndex(5), 1);
        // A hidden column keeps its stored width when the layout is saved.
        const int typeWidth = Settings().ViewSizeType;
        m_win->SaveAllSettings();
        QCOMPARE(int(Settings().ViewSizeType), typeWidth);
    }

    void logDisplayStoredAndApplied()
    {
        TTask *t = m_data->Task(0);
        // Logged before the task is selected, so the line is already there when the panel takes up
        // the task's log and no refresh is needed.
        t->Logger->Log(lkError, QStringLiteral("disk full"));
        m_win->SelectTask(t);
        TLogModel *model = m_win->LogPanel()->Model();
        QCOMPARE(model->rowCount(), 1);
        QAction *options = nullptr;
        // Found by object name, not by caption, so the test does not depend on the wording of the
        // menu.
        for (QAction *a : m_win->LogPanel()->MenuActions())
            if (a->objectName() == QLatin1String("LogOptions"))
                options = a;
        QVERIFY(options);
        withDialog<TLogDisplayDialog>(options, [](TLogDisplayDialog *d) {
            d->SetColors(4, QColor(200, 0, 0), QColor(255, 255, 200)); // errors
            d->findChild<QCheckBox *>(QStringLiteral("LogGrid"))->setChecked(true);
            d->findChild<QSpinBox *>(QStringLiteral("LogFontSize"))->setValue(14);
            d->accept();
        });
        // Colours are stored as 0x00BBGGRR. Red 200 is 0xC8 in the lowest byte, giving 0x000000C8;
        // the background 255,255,200 has its 0xC8 in the blue byte, giving 0x00C8FFFF.
        QCOMPARE(uint32_t(Settings().LogErrorsColorFg), 0x000000C8u);
        QCOMPARE(uint32_t(Settings().LogErrorsColorBg), 0x00C8FFFFu);
        QVERIFY(m_win->LogPanel()->View()->showGrid());
        const QModelIndex cell = model->index(0, 4);
        QCOMPARE(model->data(cell, Qt::ForegroundRole).value<QBrush>().color(), QColor(200, 0, 0));
        QCOMPARE(model->data(cell, Qt::FontRole).value<QFont>().pointSize(), 14);
        TSafeRegistry reg;
        QVERIFY(reg.OpenKeyReadOnly(QLatin1String(RegLogDisplayKey)));
        // The fallbacks 0 and false differ from what the dialog set, so a value that was never
        // written fails here.
        QCOMPARE(reg.ReadInteger(QStringLiteral("LogFontSize"), 0), 14);
        QCOMPARE(reg.ReadBool(QStringLiteral("LogGrid"), false), true);
        reg.CloseKey();

        // Defaults bring back the table's values.
        withDialog<TLogDisplayDialog>(m_win->Actions()->logDisplay, [](TLogDisplayDialog *d) {
            // This time the dialog comes from the main window's action, not from the log panel's
            // menu. The button click is still followed by accept, as for other changes.
            d->findChild<QPushButton *>(QStringLiteral("LogDefaults"))->click();
            d->accept();
        });
        const TLogDisplayDialog::TValues defaults = TLogDisplayDialog::Defaults();
        QCOMPARE(uint32_t(Settings().LogErrorsColorFg), defaults.fg[4]);
        QCOMPARE(bool(Settings().LogGrid), defaults.grid);
    }
};

// Widgets need a QApplication, which QTEST_MAIN creates. The moc file is included below because
// the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TestSettingsDialogs)
#include "tst_settingsdialogs.moc"
