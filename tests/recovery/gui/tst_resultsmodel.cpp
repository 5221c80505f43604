// The result list as a table: columns to sort keys, header clicks (same column flips, another
// sets ascending), the marks (all, none, invert) within the filter, and marks kept across sorts.
#include "recovery/BaseSortedList.h"
#include "recovery/FileFormats.h"
#include "recovery/gui/ResultsModel.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// What differs between the sample records; fill() derives the id and offset from the position.
struct Spec
{
    const wchar_t *name;
    int64_t size;
    uint16_t flags;
};

// Adds four records with ids 1 to 4 and offsets 4096 to 16384, then sorts the list. No two names
// or sizes are equal, so each sort has exactly one right result: by name alpha, beta, delta,
// gamma; by size delta (-1), gamma (20), beta (300), alpha (5000). Elements are given the address
// of formats, which must outlive the list.
void fill(TBaseSortedList &list, const TDataStorage &formats)
{
    const Spec specs[] = {
        {L"beta.txt", 300, FOUND_FLAG_DELETED},
        {L"alpha.png", 5000, FOUND_FLAG_DELETED},
        {L"gamma.txt", 20, 0},
        {L"delta.png", -1, FOUND_FLAG_DELETED},
    };
    int n = 0;
    for (const Spec &s : specs) {
        TFoundFileRecord r{};
        r.Id = ++n;
        r.Name = s.name;
        r.Size = s.size;
        r.Flags = s.flags;
        r.Offset = n * 4096;
        list.Add(std::make_unique<TBaseElement>(r, n, &formats));
    }
    list.Resort();
}

// Reads column 0 in row order, so the result shows the sort and the filter together.
QStringList names(const TResultsModel &m)
{
    QStringList out;
    for (int row = 0; row < m.rowCount(); ++row)
        out << m.data(m.index(row, 0)).toString();
    return out;
}

} // namespace

// Each test fills its own list and drives it through a model declared after it, so the model is
// destroyed first. Only the formats are shared; they are filled once, before the other tests run.
// The model's second argument picks the column set: six columns for true, four for false.
class TestResultsModel : public QObject
{
    Q_OBJECT
    TDataStorage m_formats;

private slots:
    void initTestCase() { m_formats.AddBuiltIns(true); }

    // Size is column 3 in both sets, which is why the other tests can use 3 with either kind of
    // model.
    void columnsAreTheSortKeys_data()
    {
        QTest::addColumn<bool>("fileSystem");
        QTest::addColumn<QList<int>>("keys");
        QTest::newRow("file system") << true
                                     << QList<int>{skName, skCondition, skCreated, skSize, skType, skPath};
        QTest::newRow("clusters") << false << QList<int>{skName, skCondition, skType, skSize};
    }
    void columnsAreTheSortKeys()
    {
        QFETCH(bool, fileSystem);
        QFETCH(QList<int>, keys);
        TBaseSortedList list;
        TResultsModel m(list, fileSystem);
        QCOMPARE(m.columnCount(), keys.size());
        for (int c = 0; c < keys.size(); ++c)
            QCOMPARE(m.KeyOfColumn(c), keys[c]);
    }

    void headerClicks_data()
    {
        QTest::addColumn<QList<int>>("clicks"); // columns of the cluster list
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<bool>("az");
        // The list starts on Name, descending.
        QTest::newRow("name again: ascending")
            << QList<int>{0} << QStringList{"alpha.png", "beta.txt", "delta.png", "gamma.txt"} << true;
        QTest::newRow("size once: ascending")
            << QList<int>{3} << QStringList{"delta.png", "gamma.txt", "beta.txt", "alpha.png"} << true;
        // The first click moves to size and sets ascending, the second finds the same column and
        // flips it.
        QTest::newRow("size twice: descending")
            << QList<int>{3, 3} << QStringList{"alpha.png", "beta.txt", "gamma.txt", "delta.png"} << false;
        // Size is descending when the name is clicked, so this row shows that a new column does
        // not inherit the direction.
        QTest::newRow("size down, then name: ascending")
            << QList<int>{3, 3, 0} << QStringList{"alpha.png", "beta.txt", "delta.png", "gamma.txt"} << true;
    }
    void headerClicks()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QStringList, order);
        QFETCH(bool, az);
        TBaseSortedList list(skName, false);
        fill(list, m_formats);
        TResultsModel m(list, false);
        // Puts the model on the column and direction the list was built with, so a first click on
        // column 0 counts as a repeat.
        m.SetSortColumn(0, false);
        QCOMPARE(names(m), (QStringList{"gamma.txt", "delta.png", "beta.txt", "alpha.png"}));
        for (int c : clicks)
            m.HeaderClicked(c);
        QCOMPARE(names(m), order);
        QCOMPARE(m.SortAZ(), az);
        QCOMPARE(m.SortColumn(), clicks.last());
    }

    // Unlike a header click, SortBy() changes the column and leaves the direction: still
    // descending, the 5000-byte file comes first. SetOrder() then turns the direction alone, which
    // brings the size of -1 to the top.
    void sortByKeepsTheDirection()
    {
        TBaseSortedList list;
        fill(list, m_formats);
        TResultsModel m(list, false);
        m.SetSortColumn(0, false);
        m.SortBy(3);
        QVERIFY(!m.SortAZ());
        QCOMPARE(names(m).first(), QStringLiteral("alpha.png"));
        m.SetOrder(true);
        QCOMPARE(names(m).first(), QStringLiteral("delta.png"));
    }

    void sizeUnknownShowsMinusOne()
    {
        TBaseSortedList list;
        fill(list, m_formats);
        TResultsModel m(list, false);
        m.SetSortColumn(0, true);
        // By ascending name the rows are alpha, beta, delta, gamma, so row 2 is delta and row 1 is
        // beta.
        QCOMPARE(m.data(m.index(2, 3)).toString(), QStringLiteral("-1")); // delta.png
        QCOMPARE(m.data(m.index(1, 3)).toString(), QStringLiteral("300"));
    }

    void marksWithinTheFilter()
    {
        TBaseSortedList list;
        fill(list, m_formats);
        TResultsModel m(list, true);
        m.SetSortColumn(0, true);
        QSignalSpy changed(&m, &TResultsModel::CheckedChanged);
        // The upper-case filter has to find the lower-case names too.
        m.SetFilter(QStringLiteral(".PNG"));
        QCOMPARE(names(m), (QStringList{"alpha.png", "delta.png"}));
        m.SelectAll();
        QCOMPARE(m.CheckedCount(), 2);
        m.SetFilter(QString());
        QCOMPARE(m.rowCount(), 4);
        // With the filter gone, inverting covers all four rows: the two .png marks go and the two
        // .txt marks come. The count stays 2, so only the check states below prove the change.
        m.InvertSelection();
        QCOMPARE(m.CheckedCount(), 2);
        QCOMPARE(m.data(m.index(1, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));   // beta.txt
        QCOMPARE(m.data(m.index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked)); // alpha.png
        m.SelectNone();
        QCOMPARE(m.CheckedCount(), 0);
        // One signal for each of the three mark operations, however many rows it touched; the two
        // filter changes add none.
        QCOMPARE(changed.count(), 3);
    }

    void marksSurviveSortingAndComeInListOrder()
    {
        TBaseSortedList list;
        fill(list, m_formats);
        TResultsModel m(list, true);
        m.SetSortColumn(0, true);
        QVERIFY(m.setData(m.index(0, 0), Qt::Checked, Qt::CheckStateRole)); // alpha.png
        QVERIFY(m.setData(m.index(3, 0), Qt::Checked, Qt::CheckStateRole)); // gamma.txt
        // The rows become delta, gamma, beta, alpha. Marks tied to row numbers would now sit on
        // delta and alpha; tied to elements, they move to rows 1 and 3, and Checked() returns
        // gamma before alpha although alpha was marked first.
        m.HeaderClicked(3);                                                 // size ascending
        QCOMPARE(m.CheckedCount(), 2);
        const std::vector<TBaseElement *> checked = m.Checked();
        QCOMPARE(checked.size(), size_t(2));
        QCOMPARE(checked[0]->DisplayName(), QStringLiteral("gamma.txt"));
        QCOMPARE(checked[1]->DisplayName(), QStringLiteral("alpha.png"));
        QCOMPARE(m.data(m.index(1, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked)); // gamma.txt, 20 bytes
    }

    void reloadDropsMarksOfElementsGone()
    {
        TBaseSortedList list;
        fill(list, m_formats);
        TResultsModel m(list, true);
        m.SelectAll();
        // The list is emptied without going through the model, so Reload() has to follow before
        // the model is asked again. Checked() returns plain pointers, and a mark left behind would
        // point to an element that is gone.
        list.Clear();
        m.Reload();
        QCOMPARE(m.rowCount(), 0);
        QCOMPARE(m.CheckedCount(), 0);
        QVERIFY(m.Checked().empty());
    }
};

QTEST_MAIN(TestResultsModel)
#include "tst_resultsmodel.moc"
