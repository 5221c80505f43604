/*
 * Converts the column order between its comma-separated text and a list of column numbers.
 */
#include "backup/shell/gui/TaskColumnOrder.h"

#include <QStringList>

QList<int> TTaskColumnOrder::Default() { return {0, 1, 2, 3, 4, 5}; }

QList<int> TTaskColumnOrder::Parse(const QString &text)
{
    QList<int> order;
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return Default();
    for (const QString &p : parts) {
        bool ok = false;
        const int c = p.trimmed().toInt(&ok);
        // One bad or repeated number rejects the whole text: "1,9" and "2,2" both give the default
        // order.
        if (!ok || c < 0 || c >= ColumnCount || order.contains(c))
            return Default();
        order << c;
    }
    // A list without the name column gets it in front, so "5,1" becomes 0, 5, 1.
    if (!order.contains(0))
        order.prepend(0);
    return order;
}

QString TTaskColumnOrder::Format(const QList<int> &order)
{
    QStringList parts;
    for (int c : order)
        parts << QString::number(c);
    return parts.join(QLatin1Char(','));
}
