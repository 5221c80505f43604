#pragma once
// The task list in its four view styles: large icons, small icons and list (a list view) and
// details (a table with the six columns and the sort arrow). Both views share one model and
// one selection.

#include <QStackedWidget>

class QAbstractItemView;
class QListView;
class QTreeView;
class TTask;
class TTaskListModel;
class QItemSelectionModel;

class TTaskListPanel : public QStackedWidget
{
    Q_OBJECT
public:
    TTaskListPanel(TTaskListModel *model, QWidget *parent = nullptr);

    // 0 large icons, 1 small icons, 2 list, 3 details.
    void SetViewStyle(int style);
    int ViewStyle() const { return m_style; }
    void SetSortIndicator(int column, bool az);
    void ApplyColumnWidths();
    // Shows the columns of the "ViewColumns" setting in its order and hides the others.
    void ApplyColumnOrder();
    void StoreColumnWidths() const;
    // Widens the name, type and date columns that are narrower than their contents.
    void WidenColumnsToContents();

    TTask *SelectedTask() const;
    void SelectRow(int row);
    QAbstractItemView *CurrentView() const;
    QTreeView *DetailsView() const { return m_details; }
    QListView *IconView() const { return m_icons; }

signals:
    void selectionChanged();
    void taskActivated(TTask *task);
    void headerClicked(int column);

private:
    TTaskListModel *m_model;
    QListView *m_icons = nullptr;
    QTreeView *m_details = nullptr;
    QItemSelectionModel *m_selection = nullptr;
    int m_style = 3;
};
