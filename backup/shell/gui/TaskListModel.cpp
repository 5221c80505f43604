/*
 * Presents the tasks of one group as a table of six text columns and supplies the data for
 * dragging a task. Rebuild picks the rows and then sorts them by the column and direction last
 * used, which SortRows remembers. Display, tooltips and sorting all take their text from CellText,
 * so the order matches what is seen.
 */
#include "backup/shell/gui/TaskListModel.h"

#include "backup/shell/gui/Icons.h"
#include "backup/tasks/MainData.h"
#include "common/Language.h"

#include <QMimeData>

#include <algorithm>

TTaskListModel::TTaskListModel(TMainData &data, QObject *parent)
    : QAbstractTableModel(parent)
    , m_data(data)
{
}

void TTaskListModel::Rebuild(const QString &group)
{
    beginResetModel();
    m_rows.clear();
    if (!group.isEmpty())
        for (const auto &t : m_data.Tasks())
            if (m_data.InGroup(t.get(), group))
                m_rows.append(t.get());
    endResetModel();
    SortRows(m_sortColumn, m_az);
}

void TTaskListModel::SortRows(int column, bool az)
{
    // An out-of-range column is clamped, not refused: -1 sorts by column 0 and 7 by column 5.
    m_sortColumn = qBound(0, column, 5);
    m_az = az;
    emit layoutAboutToBeChanged();
    // Persistent indexes, which views use for the selection and current row, hold row numbers. The
    // task behind each one is noted before the sort, so that the index can be moved to that task's
    // new row afterwards.
    const QModelIndexList before = persistentIndexList();
    QList<TTask *> old;
    for (const QModelIndex &i : before)
        old.append(TaskAt(i.row()));
    // The sort is stable, so tasks with equal text in the sort column keep the order they had.
    std::stable_sort(m_rows.begin(), m_rows.end(), [this](const TTask *a, const TTask *b) {
        return Compare(*a, *b, m_sortColumn, m_az) < 0;
    });
    for (int i = 0; i < before.size(); ++i) {
        const int row = RowOf(old.at(i));
        // If the task at row 3 lands in row 0, its index is moved to row 0 in the same column. A
        // task that is not found makes the index invalid.
        changePersistentIndex(before.at(i), row < 0 ? QModelIndex() : index(row, before.at(i).column()));
    }
    emit layoutChanged();
}

void TTaskListModel::RefreshRows()
{
    // With no rows there is no last index to report, so nothing is emitted.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, 5));
}

TTask *TTaskListModel::TaskAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}
// The const_cast only satisfies the list's element type; the task is compared by address and not
// changed.
int TTaskListModel::RowOf(const TTask *task) const { return int(m_rows.indexOf(const_cast<TTask *>(task))); }

int TTaskListModel::RowOfId(const QString &id) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i)->ID == id)
            return i;
    return -1;
}

QString TTaskListModel::CellText(const TTask &t, int column)
{
    switch (column) {
    case 0: return t.Name;
    case 1: return t.TypeCaption();
    case 2: return t.LastRunCaption();
    case 3: return t.NextRunCaption();
    case 4: return t.SourceCaption();
    case 5: return t.DestinationCaption();
    }
    return {};
}

int TTaskListModel::Compare(const TTask &a, const TTask &b, int column, bool az)
{
    const int c = QString::compare(CellText(a, column), CellText(b, column), Qt::CaseInsensitive);
    // Descending order negates the result instead of reversing the list, so equal texts still
    // compare as 0 and stay in place under the stable sort.
    return az ? c : -c;
}

int TTaskListModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent gets 0, as Qt expects of a flat model.
    return parent.isValid() ? 0 : int(m_rows.size());
}
int TTaskListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 6; }

QVariant TTaskListModel::data(const QModelIndex &index, int role) const
{
    const TTask *t = TaskAt(index.row());
    if (!t)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return CellText(*t, index.column());
    case Qt::DecorationRole: return index.column() == 0 ? QVariant(Icons::ForTask(*t)) : QVariant();
    // The task's ID is available from any column of the row under UserRole.
    case Qt::UserRole: return t->ID;
    }
    return {};
}

QVariant TTaskListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const titles[][2] = {
        {"Task Name", "strColumnTaskName"}, {"Type", "strColumnType"},
        {"Last Run", "strColumnLastRun"},   {"Next Run", "strColumnNextRun"},
        {"Source", "strColumnSource"},      {"Destination", "strColumnDestination"}};
    if (section < 0 || section > 5)
        return {};
    return LangStr(QString::fromLatin1(titles[section][0]), QString::fromLatin1(titles[section][1]));
}

Qt::ItemFlags TTaskListModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags f = QAbstractTableModel::flags(index);
    return index.isValid() ? f | Qt::ItemIsDragEnabled : f;
}

QStringList TTaskListModel::mimeTypes() const { return {QString::fromLatin1(MimeType)}; }

QMimeData *TTaskListModel::mimeData(const QModelIndexList &indexes) const
{
    // A null result tells the view that there is nothing to drag. Otherwise only the first index
    // counts, so a drag carries one task even when several cells of its row are selected.
    if (indexes.isEmpty() || !TaskAt(indexes.first().row()))
        return nullptr;
    auto *m = new QMimeData;
    // The ID travels as UTF-8 text, not as a pointer, so the receiver has to look the task up
    // again. The caller takes ownership of the returned object.
    m->setData(QString::fromLatin1(MimeType), TaskAt(indexes.first().row())->ID.toUtf8());
    return m;
}
