/*
 * Builds a small dialog with one component of each supported kind, translates it from a language
 * file and reads the texts back. Entries are matched by object name, in the form window, component
 * and property, with an index for items, lines and columns. The tests cover a first translation, a
 * window with no language loaded, and a switch back to English and into the language again on a
 * live window. The loaded language is shared by the process and is not released between tests, so
 * each test sets the state it needs.
 */
#include "common/Language.h"
#include "common/gui/TranslateForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

class TestTranslateForm : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A preferences-like window: the component names are what the language file refers to.
    std::unique_ptr<QDialog> makeWindow()
    {
        auto w = std::make_unique<QDialog>();
        // The language file says PrefsForm without _1, so a translated title also shows that the
        // number at the end is left out of the match.
        w->setObjectName(QStringLiteral("PrefsForm_1"));
        w->setWindowTitle(QStringLiteral("Preferences"));
        auto add = [&](QObject *o, const char *name) { o->setObjectName(QLatin1String(name)); };
        auto *label = new QLabel(QStringLiteral("Label"), w.get());
        add(label, "Label1");
        auto *button = new QPushButton(QStringLiteral("OK"), w.get());
        add(button, "OkButton");
        auto *check = new QCheckBox(QStringLiteral("Run minimized"), w.get());
        add(check, "MinimizedCheck");
        auto *combo = new QComboBox(w.get());
        combo->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
        add(combo, "ModeCombo");
        auto *memo = new QPlainTextEdit(QStringLiteral("first\nsecond\nthird"), w.get());
        add(memo, "NoteMemo");
        auto *tree = new QTreeWidget(w.get());
        tree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size")});
        add(tree, "FilesList");
        auto *action = new QAction(QStringLiteral("Start"), w.get());
        add(action, "StartAction");
        // The tab widget gets no object name; the tests find it by type, which works because the
        // window has just one.
        auto *tabs = new QTabWidget(w.get());
        auto *page = new QWidget;
        // A tab's text belongs to the QTabWidget, but the file refers to it by the page's name, so
        // the page is what needs one. addTab then gives the page its parent.
        add(page, "GeneralSheet");
        tabs->addTab(page, QStringLiteral("General"));
        return w;
    }

private slots:
    void initTestCase()
    {
        QFile f(m_dir.filePath(QStringLiteral("Test.lng")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Next to the ordinary entries there are some that must have no effect: a blank caption,
        // an index past the last item, line or column, and a component the window does not have.
        f.write("[PrefsForm]\n"
                "PrefsForm.Caption=Voorkeuren\n"
                "PrefsForm.Label1.Caption=Etiket\n"
                "PrefsForm.OkButton.Caption=   \n"
                "PrefsForm.OkButton.Hint=Bevestig\n"
                "PrefsForm.MinimizedCheck.Caption=Geminimaliseerd\n"
                "PrefsForm.ModeCombo.Items[0]=een\n"
                "PrefsForm.ModeCombo.Items[2]=drie\n"
                "PrefsForm.ModeCombo.Items[3]=vier\n"
                "PrefsForm.NoteMemo.lines[0]=\n"
                "PrefsForm.NoteMemo.lines[1]=tweede\n"
                "PrefsForm.NoteMemo.lines[5]=zesde\n"
                "PrefsForm.FilesList.Columns[1].Caption=Grootte\n"
                "PrefsForm.FilesList.Columns[2].Caption=Extra\n"
                "PrefsForm.StartAction.Caption=Starten\n"
                "PrefsForm.GeneralSheet.Caption=Algemeen\n"
                "PrefsForm.Unknown.Caption=ignored\n");
        f.close();
        SetLanguageFolder(m_dir.path());
    }

    void translatesEveryKindOfComponent()
    {
        QVERIFY(LoadLanguageFile(QStringLiteral("Test.lng")));
        auto w = makeWindow();
        // The language must be loaded before this call, which changes the existing widgets in
        // place.
        TranslateForm(w.get());
        QCOMPARE(w->windowTitle(), QStringLiteral("Voorkeuren"));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("Etiket"));
        auto *ok = w->findChild<QPushButton *>(QStringLiteral("OkButton"));
        QCOMPARE(ok->text(), QStringLiteral("OK")); // a blank caption changes nothing
        // The hint is applied on its own, although the caption of the same button was blank.
        QCOMPARE(ok->toolTip(), QStringLiteral("Bevestig"));
        QCOMPARE(w->findChild<QCheckBox *>(QStringLiteral("MinimizedCheck"))->text(),
                 QStringLiteral("Geminimaliseerd"));
        auto *combo = w->findChild<QComboBox *>(QStringLiteral("ModeCombo"));
        QCOMPARE(combo->count(), 3); // entry 3 of the file is not added
        QCOMPARE(combo->itemText(0), QStringLiteral("een"));
        // The file has no entry for item 1, so it keeps its English text between two translated
        // ones.
        QCOMPARE(combo->itemText(1), QStringLiteral("two"));
        QCOMPARE(combo->itemText(2), QStringLiteral("drie"));
        QCOMPARE(w->findChild<QPlainTextEdit *>(QStringLiteral("NoteMemo"))->toPlainText(),
                 QStringLiteral("\ntweede\nthird")); // an empty translation empties line 0
        auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("FilesList"));
        // The entry for column 2 adds no column, as the header has only 0 and 1.
        QCOMPARE(tree->columnCount(), 2);
        QCOMPARE(tree->headerItem()->text(0), QStringLiteral("Name"));
        QCOMPARE(tree->headerItem()->text(1), QStringLiteral("Grootte"));
        QCOMPARE(w->findChild<QAction *>(QStringLiteral("StartAction"))->text(), QStringLiteral("Starten"));
        // The page name GeneralSheet led to the text of tab 0.
        QCOMPARE(w->findChild<QTabWidget *>()->tabText(0), QStringLiteral("Algemeen"));
    }

    void nothingLoadedLeavesEnglish()
    {
        // The test before this one leaves its language loaded, so it has to be released for this
        // check to mean anything.
        ReleaseLanguageFile();
        auto w = makeWindow();
        TranslateForm(w.get());
        QCOMPARE(w->windowTitle(), QStringLiteral("Preferences"));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("Label"));
    }

    void retranslateGoesBackToEnglishFirst()
    {
        QVERIFY(LoadLanguageFile(QStringLiteral("Test.lng")));
        auto w = makeWindow();
        TranslateForm(w.get());
        // These pointers stay good across the retranslations below, because the components are
        // changed and not created again.
        auto *label = w->findChild<QLabel *>(QStringLiteral("Label1"));
        auto *check = w->findChild<QCheckBox *>(QStringLiteral("MinimizedCheck"));
        auto *combo = w->findChild<QComboBox *>(QStringLiteral("ModeCombo"));
        auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("FilesList"));
        // The window writes its own text into one component after it was translated.
        check->setText(QStringLiteral("Run minimized (3 tasks)"));

        ReleaseLanguageFile();
        // With nothing loaded, the English texts can only come from what was kept when the window
        // was first translated.
        RetranslateForm(w.get());
        QCOMPARE(w->windowTitle(), QStringLiteral("Preferences"));
        QCOMPARE(label->text(), QStringLiteral("Label"));
        // The button had no tooltip in English, so going back means emptying it, not leaving the
        // Dutch one.
        QCOMPARE(w->findChild<QPushButton *>(QStringLiteral("OkButton"))->toolTip(), QString());
        QCOMPARE(combo->itemText(0), QStringLiteral("one"));
        QCOMPARE(combo->itemText(2), QStringLiteral("three"));
        QCOMPARE(tree->headerItem()->text(1), QStringLiteral("Size"));
        QCOMPARE(w->findChild<QAction *>(QStringLiteral("StartAction"))->text(), QStringLiteral("Start"));
        QCOMPARE(w->findChild<QTabWidget *>()->tabText(0), QStringLiteral("General"));
        QCOMPARE(check->text(), QStringLiteral("Run minimized (3 tasks)")); // not the window's own text

        // And into the language again, from English.
        QVERIFY(LoadLanguageFile(QStringLiteral("Test.lng")));
        // Starts from the kept English texts again, so the same window can change language
        // repeatedly.
        RetranslateForm(w.get());
        QCOMPARE(label->text(), QStringLiteral("Etiket"));
        QCOMPARE(combo->itemText(2), QStringLiteral("drie"));
        // Leaves no language loaded for whatever test may be added after this one.
        ReleaseLanguageFile();
    }
};

// Widgets need a QApplication, which QTEST_MAIN creates when Qt Widgets is in use; the guiless
// variant would not do here.
QTEST_MAIN(TestTranslateForm)
#include "tst_translateform.moc"
