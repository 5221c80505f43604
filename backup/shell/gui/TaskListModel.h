#pragma once
// The task list: the tasks of the selected group in six columns ("Task Name", "Type", "Last
// Run", "Next Run", "Source", "Destination") with their task and state icons, sorted by the
// displayed text of one column.

#include <QAbstractTableModel>
#include <QList>

class TMainData;
class TTask;

class TTaskListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TTaskListModel(TMainData &data, QObject *parent = nullptr);

    // Lists every task of `group` (the "All Tasks" text: every task; empty: none), in
    // collection order, then sorts.
    void Rebuild(const QString &group);
    // Sorts by the text of `column` (0..5) without regard to case; descending unless `az`.
    void SortRows(int column, bool az);
    // Redraws every row (state icons, captions) without changing the rows.
    void RefreshRows();

    TTask *TaskAt(int row) const;
    int RowOf(const TTask *task) const;
    int RowOfId(const QString &id) const;

    static QString CellText(const TTask &task, int column);
    // <0, 0, >0 as the sort rule compares two tasks.
    static int Compare(const TTask &a, const TTask &b, int column, bool az);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;

    static constexpr const char *MimeType = "application/x-brackenhold-task-id";

private:
    TMainData &m_data;
    QList<TTask *> m_rows;
    int m_sortColumn = 0;
    bool m_az = true;
};

// What a click on a column header (or Arrange by) does to the sort column and order.
struct TSortRule
{
    int column = 0;
    bool az = true;
    void Click(int clicked)
    {
        az = !az;
        if (clicked != column)
            az = true;
        column = clicked;
    }
};
