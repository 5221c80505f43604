#pragma once
// One scan's result list as a table: the rows are the elements of the scan's sorted list that
// pass the filter, each with a check box that marks it for recovery. Sorting goes through the
// list's own sort keys; the marks survive sorting and filtering.

#include "recovery/BaseSortedList.h"

#include <QAbstractTableModel>
#include <QSet>

#include <vector>

class TResultsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // `fileSystem`: the columns of the file-system list, else those of the cluster list.
    TResultsModel(TBaseSortedList &list, bool fileSystem, QObject *parent = nullptr);

    // The list changed (a scan ran): rows are taken again; marks of elements gone are dropped.
    void Reload();
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    TBaseElement *ElementAt(int row) const;
    int RowOf(const TBaseElement *element) const;

    // Sorting by a column: the header click flips the direction on the current column and sets
    // ascending on another; SortBy keeps the direction.
    void HeaderClicked(int column);
    void SortBy(int column);
    void SetOrder(bool az);
    int SortColumn() const { return m_column; }
    bool SortAZ() const { return m_list.SortAZ; }
    void SetSortColumn(int column, bool az); // the start-up state, from the settings
    int KeyOfColumn(int column) const;

    // Marks of the visible rows.
    void SelectAll();
    void SelectNone();
    void InvertSelection();
    // The marked elements in list order (visible or not).
    std::vector<TBaseElement *> Checked() const;
    int CheckedCount() const { return m_checked.size(); }

    // Shows only the rows whose name or type contains `text` (case-insensitive).
    void SetFilter(const QString &text);

signals:
    void CheckedChanged();

private:
    void Rebuild();
    TBaseSortedList &m_list;
    bool m_fileSystem;
    int m_column = 0;
    QString m_filter;
    std::vector<TBaseElement *> m_rows;
    QSet<const TBaseElement *> m_checked;
};
