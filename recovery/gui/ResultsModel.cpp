/*
 * Presents a sorted element list as a table with check marks, sorting and a text filter. The list
 * owns the elements; m_rows holds plain pointers to those that pass the filter, in list order, and
 * Rebuild() refills it after each change of list, sort or filter. Check marks live in a separate
 * set of pointers, so they survive sorting and filtering. When the list's content has changed,
 * Reload() must be called before the model is used again, since the old row pointers may no longer
 * be valid.
 */
#include "recovery/gui/ResultsModel.h"

#include "recovery/RecoveryDrive.h"

#include "common/Language.h"

#include <QDateTime>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>

namespace {

// The values are column positions, and the last one of each enum is the number of columns. The
// order must agree with the mapping used by KeyOfColumn().
enum FsColumn { fsName, fsCondition, fsCreated, fsSize, fsType, fsPath, fsCount };
enum ClColumn { clName, clCondition, clType, clSize, clCount };

// Days since 30 December 1899 become a date and time: 1.25 is 31 December 1899, 06:00, in UTC.
QString createdText(const TBaseElement &e)
{
    if (e.Record().Created == 0)
        return QString(); // not known (cluster hits)
    const double days = e.Created();
    const QDateTime t =
        QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(qint64(days * 86400000.0));
    return QLocale().toString(t, QLocale::ShortFormat);
}

// Any negative size is shown as a plain -1.
QString sizeText(const TBaseElement &e)
{
    return e.Size() < 0 ? QStringLiteral("-1") : ThousandsText(e.Size());
}

} // namespace

TResultsModel::TResultsModel(TBaseSortedList &list, bool fileSystem, QObject *parent)
    : QAbstractTableModel(parent)
    , m_list(list)
    , m_fileSystem(fileSystem)
{
    Rebuild();
}

// Refills the rows but tells no view about it; callers enclose it in beginResetModel() and
// endResetModel(). The constructor can do without, as no view is attached yet.
void TResultsModel::Rebuild()
{
    m_rows.clear();
    m_rows.reserve(size_t(m_list.Count()));
    for (const auto &e : m_list) {
        // An element passes if its name or its type contains the filter text, in upper or lower
        // case; an empty filter lets everything through.
        if (m_filter.isEmpty() || e->DisplayName().contains(m_filter, Qt::CaseInsensitive)
            || e->TypeName().contains(m_filter, Qt::CaseInsensitive))
            m_rows.push_back(e.get());
    }
}

void TResultsModel::Reload()
{
    beginResetModel();
    // Keeps the marks of elements that are still in the list. The search starts from the list and
    // compares addresses, so a pointer to a deleted element is dropped without being followed.
    QSet<const TBaseElement *> alive;
    for (const auto &e : m_list) {
        if (m_checked.contains(e.get()))
            alive.insert(e.get());
    }
    m_checked = alive;
    Rebuild();
    endResetModel();
    emit CheckedChanged();
}

int TResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TResultsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : (m_fileSystem ? int(fsCount) : int(clCount));
}

// Gives null for a row out of range, including the -1 of an invalid index; data() and setData()
// rely on this as their only row check.
TBaseElement *TResultsModel::ElementAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)] : nullptr;
}

// Searches row by row, so the cost grows with the list; -1 means the element is filtered out or
// not in the list.
int TResultsModel::RowOf(const TBaseElement *element) const
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i] == element)
            return int(i);
    }
    return -1;
}

QVariant TResultsModel::data(const QModelIndex &index, int role) const
{
    TBaseElement *e = ElementAt(index.row());
    if (!e)
        return {};
    // Working with the sort key instead of the column lets one switch serve both column layouts.
    const int key = KeyOfColumn(index.column());
    if (role == Qt::DisplayRole) {
        switch (key) {
        case skName: return e->DisplayName();
        case skCondition: return e->Condition();
        case skCreated: return createdText(*e);
        case skSize: return sizeText(*e);
        case skType: return e->TypeName();
        case skPath: return e->Path();
        }
    }
    if (role == Qt::TextAlignmentRole && key == skSize)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::CheckStateRole && index.column() == 0)
        return m_checked.contains(e) ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::DecorationRole && index.column() == 0) {
        // Created at the first request and then shared, because views ask for icons again and
        // again while painting.
        static QFileIconProvider icons;
        return icons.icon(QFileInfo(e->DisplayName()));
    }
    return {};
}

// Accepts check mark changes in the first column and refuses everything else. dataChanged repaints
// the cell, while CheckedChanged tells listeners that the selection as a whole is different.
bool TResultsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TBaseElement *e = ElementAt(index.row());
    if (!e || role != Qt::CheckStateRole || index.column() != 0)
        return false;
    if (value.toInt() == Qt::Checked)
        m_checked.insert(e);
    else
        m_checked.remove(e);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit CheckedChanged();
    return true;
}

QVariant TResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (KeyOfColumn(section)) {
    case skName: return LangStr("Name", "strColumnName");
    case skCondition: return LangStr("Condition", "strColumnCondition");
    case skCreated: return LangStr("Created", "strColumnCreated");
    case skSize: return LangStr("Size", "strColumnSize");
    case skType: return LangStr("Type", "strColumnType");
    case skPath: return LangStr("Path", "strColumnPath");
    }
    return {};
}

Qt::ItemFlags TResultsModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Without this flag a view would draw the check box but not let the user change it.
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

int TResultsModel::KeyOfColumn(int column) const
{
    return m_fileSystem ? FileSystemColumnToKey(column) : ClusterColumnToKey(column);
}

// The common path for all sort changes. A column beyond the last is limited: 9 in the four-column
// cluster list becomes 3.
void TResultsModel::SetSortColumn(int column, bool az)
{
    m_column = qBound(0, column, columnCount() - 1);
    beginResetModel();
    // Sorting reorders the shared list itself, so the rows must be rebuilt from it afterwards. The
    // reset around both steps makes views drop indexes that would now point to other elements.
    m_list.SetSort(uint8_t(KeyOfColumn(m_column)), az);
    Rebuild();
    endResetModel();
}

void TResultsModel::HeaderClicked(int column)
{
    // A second click on the current column reverses the order; a click on another column starts
    // ascending.
    SetSortColumn(column, column == m_column ? !m_list.SortAZ : true);
}

void TResultsModel::SortBy(int column) { SetSortColumn(column, m_list.SortAZ); }

void TResultsModel::SetOrder(bool az) { SetSortColumn(m_column, az); }

// Marks the rows that pass the filter; elements hidden by it keep the state they had. The two
// methods below follow the same rule.
void TResultsModel::SelectAll()
{
    for (TBaseElement *e : m_rows)
        m_checked.insert(e);
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
    emit CheckedChanged();
}

void TResultsModel::SelectNone()
{
    for (TBaseElement *e : m_rows)
        m_checked.remove(e);
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
    emit CheckedChanged();
}

void TResultsModel::InvertSelection()
{
    for (TBaseElement *e : m_rows) {
        // remove() returns true if the element was marked, so one call both tests and clears;
        // otherwise the mark is added.
        if (!m_checked.remove(e))
            m_checked.insert(e);
    }
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
    emit CheckedChanged();
}

// Walks the whole list instead of the visible rows: marked elements hidden by the filter are
// included, and the result follows the current sort order.
std::vector<TBaseElement *> TResultsModel::Checked() const
{
    std::vector<TBaseElement *> out;
    for (const auto &e : m_list) {
        if (m_checked.contains(e.get()))
            out.push_back(e.get());
    }
    return out;
}

// Outer spaces are cut off, so " jpg " works like "jpg" and a blank text removes the filter. Marks
// are left alone.
void TResultsModel::SetFilter(const QString &text)
{
    beginResetModel();
    m_filter = text.trimmed();
    Rebuild();
    endResetModel();
}
