// The file-types tree: categories and their order, check states, clicks, context-menu commands,
// and leaving the page.
#include "recovery/FileFormats.h"
#include "recovery/FileTypesModel.h"
#include "recovery/RecoveryQuestions.h"
#include "recovery/RecoverySettings.h"

#include "platform/RegistryStore.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Answers the model's questions without a user. The two stop questions and the removal question
// return `yes`, which a test can switch at any moment.
class Answer : public TRecoveryQuestions
{
public:
    bool yes = true;
    // Keeps the title last passed to ConfirmRemoveFormat, so a test can check which format the
    // model asked about.
    QString askedTitle;
    bool AskRecoverTarget(QString &, bool &, bool) override { return false; }
    TProbableSizeAnswer AskProbableSize(TBaseElement &, const TFormat &) override { return {}; }
    TExistsChoice AskFileExists(const QString &) override { return TExistsChoice::Cancel; }
    bool AskSaveAs(const QString &, const QString &, QString &) override { return false; }
    bool ConfirmStopScan() override { return yes; }
    bool ConfirmStopRecovery() override { return yes; }
    bool ConfirmRemoveFormat(const QString &title) override
    {
        askedTitle = title;
        return yes;
    }
    void ShowError(const QString &) override {}
};

Qt::CheckState state(const TFileTypesModel &m, const QModelIndex &i)
{
    // An invalid variant converts to 0, which is Qt::Unchecked, so an index without a check state
    // also reads as unchecked.
    return Qt::CheckState(m.data(i, Qt::CheckStateRole).toInt());
}

} // namespace

class TestFileTypes : public QObject
{
    Q_OBJECT

    TDataStorage m_db;
    // The model works on m_db itself, not on a copy, so it is declared after it and destroyed
    // before it.
    std::unique_ptr<TFileTypesModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;

private slots:
    void init()
    {
        // Qt Test calls init() before every test function and data row. The storage is refilled
        // while no model exists and has to be complete before the model is built on it.
        m_db = TDataStorage();
        m_db.AddBuiltIns(true);
        m_model = std::make_unique<TFileTypesModel>(m_db);
        // Watches the model's signals and structure during the test. A broken row insertion or
        // removal fails the test even where no check below looks at it.
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    void cleanup()
    {
        // The observer goes before the model it observes, and both before the next init() replaces
        // the storage.
        m_tester.reset();
        m_model.reset();
    }

    void rootsDescending()
    {
        QStringList roots;
        for (int i = 0; i < m_model->rowCount(); ++i)
            roots.append(m_model->index(i, 0).data().toString());
        QCOMPARE(roots, (QStringList{"Video", "Text Documents", "Spreadsheet Documents", "Misc. Documents",
                                     "Images", "File Archives", "Executable Files", "Audio"}));
        int formats = 0;
        for (int i = 0; i < m_model->rowCount(); ++i)
            formats += m_model->rowCount(m_model->index(i, 0));
        QCOMPARE(formats, 100);
        // The lookup ignores case: the root is called "Text Documents". Formats inside a category
        // are in descending order too, so WRI comes first.
        const QModelIndex text = m_model->CategoryIndex("text documents");
        QCOMPARE(m_model->index(0, 0, text).data().toString(), QString("WRI (Microsoft Write)"));
        QCOMPARE(m_model->index(0, 0, text).data(TFileTypesModel::DefaultExtensionRole).toString(),
                 QString("*.WRI"));
    }

    void initialStates_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("expected");
        QTest::newRow("images partly") << "Images" << int(Qt::PartiallyChecked);
        QTest::newRow("video none") << "Video" << int(Qt::Unchecked);
    }

    void initialStates()
    {
        QFETCH(QString, category);
        // The state is compared as int because the column was declared as int.
        QTEST(int(state(*m_model, m_model->CategoryIndex(category))), "expected");
    }

    void clicks()
    {
        const QModelIndex images = m_model->CategoryIndex("Images");
        m_model->Click(images); // partly -> unchecked, down to every format
        QCOMPARE(state(*m_model, images), Qt::Unchecked);
        // The click on the category must have reached the formats below it, not just changed the
        // category's own state.
        QVERIFY(!m_db.FindByTitle("NEF")->Search);
        QVERIFY(m_db.Modified);
        m_model->Click(images); // unchecked -> checked
        QCOMPARE(state(*m_model, images), Qt::Checked);
        QVERIFY(m_db.FindByTitle("JPEG")->Search);
        m_model->Click(m_model->IndexOf(m_db.FindByTitle("PNG"))); // one format off: partly
        QCOMPARE(state(*m_model, images), Qt::PartiallyChecked);
        QVERIFY(!m_db.FindByTitle("PNG")->Search);
        // What a view sends for a click on a partly checked category.
        QVERIFY(m_model->setData(images, Qt::Checked, Qt::CheckStateRole));
        // The view asked for Checked, but a partly checked category goes to unchecked, as with the
        // first Click above. The requested value does not decide here.
        QCOMPARE(state(*m_model, images), Qt::Unchecked);
    }

    void lastFormatChecksCategory()
    {
        const QModelIndex video = m_model->CategoryIndex("Video");
        const int n = m_model->rowCount(video);
        for (int i = 0; i < n; ++i) {
            // Before click i, exactly i formats are on: none at i = 0, and 1 to n - 1 afterwards,
            // which is partly checked. Only the n-th click completes the category.
            QCOMPARE(state(*m_model, video), i == 0 ? Qt::Unchecked : Qt::PartiallyChecked);
            m_model->Click(m_model->index(i, 0, video));
        }
        QCOMPARE(state(*m_model, video), Qt::Checked);
    }

    void menuCommands()
    {
        m_model->CheckAll();
        QVERIFY(
            std::all_of(m_db.Formats.begin(), m_db.Formats.end(), [](const auto &f) { return f->Search; }));
        // Inverting a fully checked list must leave nothing checked, so the result is known
        // without recording the earlier states.
        m_model->InverseCheck();
        QVERIFY(m_db.NoneSelected());
        QCOMPARE(state(*m_model, m_model->CategoryIndex("Audio")), Qt::Unchecked);
        m_model->UncheckAll();
        QVERIFY(m_db.NoneSelected());
    }

    void removeAndCategoryOfRemovedOnly()
    {
        Answer answer;
        const QModelIndex sis = m_model->IndexOf(m_db.FindByTitle("SIS"));
        answer.yes = false;
        QVERIFY(!m_model->RemoveFormat(sis, answer));
        QCOMPARE(answer.askedTitle, QString("SIS"));
        QVERIFY(!m_db.FindByTitle("SIS")->Deleted);
        answer.yes = true;
        QVERIFY(m_model->RemoveFormat(sis, answer));
        // Removal only marks the format. The storage still finds it by title, while the model no
        // longer has an index for it.
        QVERIFY(m_db.FindByTitle("SIS")->Deleted);
        QVERIFY(!m_model->IndexOf(m_db.FindByTitle("SIS")).isValid());
        // A category whose formats are all removed stays a root without children.
        const QModelIndex text = m_model->CategoryIndex("Spreadsheet Documents");
        // Goes from the last row up so that the rows still to be removed keep their numbers. The
        // category index is looked up anew each time because a removal can make an older one
        // stale.
        for (int i = m_model->rowCount(text) - 1; i >= 0; --i)
            QVERIFY(m_model->RemoveFormat(
                m_model->index(i, 0, m_model->CategoryIndex("Spreadsheet Documents")), answer));
        const QModelIndex empty = m_model->CategoryIndex("Spreadsheet Documents");
        QVERIFY(empty.isValid());
        QCOMPARE(m_model->rowCount(empty), 0);
        // `yes` is still true, so this refusal comes from the model and not from the answer.
        QVERIFY(!m_model->RemoveFormat(empty, answer)); // categories cannot be removed
    }

    void addAndModify()
    {
        TFormat mine;
        mine.Title = "Notebook";
        mine.Category = "Zettel";
        mine.Description = "Notes";
        mine.Search = true;
        // The returned pointer identifies the stored format and stays usable through both changes
        // below, including the move to another category.
        TFormat *added = m_model->AddFormat(mine);
        QCOMPARE(m_model->index(0, 0).data().toString(), QString("Zettel")); // sorts first, descending
        QCOMPARE(state(*m_model, m_model->index(0, 0)), Qt::Checked);
        // Edits a copy; the stored format takes the new values through ModifyFormat.
        TFormat changed = *added;
        changed.Description = "Paper notes";
        changed.Search = false;
        m_model->ModifyFormat(m_model->IndexOf(added), changed);
        QCOMPARE(m_model->IndexOf(added).data().toString(), QString("Notebook (Paper notes)"));
        QCOMPARE(state(*m_model, m_model->index(0, 0)), Qt::Unchecked);
        changed.Category = "Audio";
        m_model->ModifyFormat(m_model->IndexOf(added), changed);
        // Moving the last format out takes the category away, unlike removal, where the formats
        // stay stored as deleted and keep their root.
        QVERIFY(!m_model->CategoryIndex("Zettel").isValid());
        QCOMPARE(m_model->IndexOf(added).parent(), m_model->CategoryIndex("Audio"));
    }

    void resetToDefaults()
    {
        QTemporaryDir dir;
        // The settings store lives in a temporary folder, so the reset does not touch the user's
        // own settings.
        platform::RegistryStore store(dir.filePath("r.db"));
        TFormat mine;
        mine.Title = "Gone";
        mine.Category = "Gone";
        m_model->AddFormat(mine);
        m_model->ResetToDefaults(store);
        QVERIFY(!m_model->CategoryIndex("Gone").isValid());
        // Eight is the number of built-in categories listed in rootsDescending().
        QCOMPARE(m_model->rowCount(), 8);
    }

    void canLeavePage_data()
    {
        QTest::addColumn<bool>("anySelected");
        QTest::addColumn<bool>("nameUse");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("can");
        QTest::newRow("format selected") << true << false << "" << true;
        // A name pattern counts only while the name filter is in use, so "*.*" does not help here.
        QTest::newRow("nothing") << false << false << "*.*" << false;
        QTest::newRow("name filter with mask") << false << true << "report*.doc" << true;
        // The filter is in use, but a pattern of blanks counts as no pattern.
        QTest::newRow("name filter blank") << false << true << "  " << false;
    }

    void canLeavePage()
    {
        QFETCH(bool, anySelected);
        QFETCH(bool, nameUse);
        QFETCH(QString, name);
        // The built-in formats start with some images checked, so every row first clears the
        // selection to begin from nothing.
        m_model->UncheckAll();
        if (anySelected)
            m_db.FindByTitle("PNG")->Search = true;
        TRecoverySettings s;
        s.RecoveryFilesNameUse = nameUse;
        s.RecoveryFilesName = name;
        QTEST(TFileTypesModel::CanLeavePage(m_db, s), "can");
    }
};

QTEST_GUILESS_MAIN(TestFileTypes)
#include "tst_filetypes.moc"
