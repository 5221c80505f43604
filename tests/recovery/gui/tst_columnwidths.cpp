// Column widths of the wizard's lists: stored widths come back, bad stored values change nothing,
// and widths the user chose are not refitted when the list is refilled.
#include "recovery/gui/ColumnWidths.h"

#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>

class TestColumnWidths : public QObject
{
    Q_OBJECT

    static QTreeWidget *list()
    {
        auto *tree = new QTreeWidget;
        tree->setHeaderLabels({QStringLiteral("Drive"), QStringLiteral("Type"), QStringLiteral("Size")});
        tree->header()->setStretchLastSection(false);
        tree->resize(600, 300);
        tree->show();
        return tree;
    }

private slots:
    void storedWidthsComeBack_data()
    {
        QTest::addColumn<QList<int>>("stored");
        QTest::addColumn<QList<int>>("shown"); // -1: left as it was
        QTest::newRow("all") << QList<int>{120, 90, 70} << QList<int>{120, 90, 70};
        QTest::newRow("fewer stored") << QList<int>{150} << QList<int>{150, -1, -1};
        QTest::newRow("bad values") << QList<int>{0, -40, 99999} << QList<int>{-1, -1, -1};
        QTest::newRow("more stored") << QList<int>{60, 61, 62, 63} << QList<int>{60, 61, 62};
    }
    void storedWidthsComeBack()
    {
        QFETCH(QList<int>, stored);
        QFETCH(QList<int>, shown);
        std::unique_ptr<QTreeWidget> tree(list());
        auto *widths = new TColumnWidths(tree->header());
        const QList<int> before = widths->Widths();
        widths->Restore(stored);
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(widths->Widths()[i], shown[i] < 0 ? before[i] : shown[i]);
        const bool anyApplied = shown != QList<int>{-1, -1, -1};
        QCOMPARE(widths->Kept(), anyApplied);
    }

    void userWidthsAreNotRefitted()
    {
        std::unique_ptr<QTreeWidget> tree(list());
        auto *widths = new TColumnWidths(tree->header());
        int fits = 0;
        widths->Fit([&] {
            ++fits;
            tree->header()->resizeSection(1, 40);
        });
        QCOMPARE(fits, 1);
        QVERIFY(!widths->Kept());              // our own fitting is no choice of the user's
        tree->header()->resizeSection(1, 222); // as a drag on the header does
        QVERIFY(widths->Kept());
        widths->Fit([&] { ++fits; });
        QCOMPARE(fits, 1);
        QCOMPARE(widths->Widths()[1], 222);
    }
};

QTEST_MAIN(TestColumnWidths)
#include "tst_columnwidths.moc"
