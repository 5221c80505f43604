#pragma once
// Which task-list columns show and in which order, as the "ViewColumns" setting keeps it:
// column numbers (0 "Task Name" to 5 "Destination") separated by commas, in display order.
// "Task Name" always shows; a damaged value reads as all six columns in their first order.

#include <QList>
#include <QString>

class TTaskColumnOrder
{
public:
    static constexpr int ColumnCount = 6;
    static QList<int> Default();
    static QList<int> Parse(const QString &text);
    static QString Format(const QList<int> &order);
};
