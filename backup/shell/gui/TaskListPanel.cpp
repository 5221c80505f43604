/*
 * Stacks an icon view and a details tree over one task model and one selection model, so switching
 * the view style changes the page and keeps the selected task. Changes of the current row, of the
 * selection and model resets all leave as the single selectionChanged signal, after which a
 * listener asks SelectedTask for the result. Column widths and order travel between the details
 * header and the global settings, addressed by the model's column numbers rather than by screen
 * position.
 */
#include "backup/shell/gui/TaskListPanel.h"

#include "backup/config/Settings.h"
#include "backup/shell/gui/TaskColumnOrder.h"
#include "backup/shell/gui/TaskListModel.h"

#include <QHeaderView>
#include <QListView>
#include <QTreeView>

TTaskListPanel::TTaskListPanel(TTaskListModel *model, QWidget *parent)
    : QStackedWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("TaskListPanel"));
    m_icons = new QListView;
    m_icons->setObjectName(QStringLiteral("TaskIcons"));
    m_details = new QTreeView;
    m_details->setObjectName(QStringLiteral("TaskDetails"));
    for (QAbstractItemView *v :
         {static_cast<QAbstractItemView *>(m_icons), static_cast<QAbstractItemView *>(m_details)}) {
        v->setAccessibleName(QStringLiteral("Tasks"));
        v->setModel(model);
        v->setSelectionMode(QAbstractItemView::SingleSelection);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setDragEnabled(true);
        v->setDragDropMode(QAbstractItemView::DragOnly);
        connect(v, &QAbstractItemView::activated, this,
                [this](const QModelIndex &i) { emit taskActivated(m_model->TaskAt(i.row())); });
    }
    // setModel gives each view a selection model of its own, so the sharing has to come after the
    // loop. Calling setModel again on either view would separate the two selections.
    m_selection = m_details->selectionModel();
    m_icons->setSelectionModel(m_selection);
    m_details->setRootIsDecorated(false);
    m_details->setUniformRowHeights(true);
    m_details->setAllColumnsShowFocus(true);
    m_details->header()->setSectionsClickable(true);
    m_details->header()->setSortIndicatorShown(true);
    m_details->header()->setStretchLastSection(true);
    connect(m_details->header(), &QHeaderView::sectionClicked, this, &TTaskListPanel::headerClicked);
    // Selecting another row can raise both of these signals, so selectionChanged may arrive twice
    // for one click and its listeners must tolerate that.
    connect(m_selection, &QItemSelectionModel::currentChanged, this, &TTaskListPanel::selectionChanged);
    connect(m_selection, &QItemSelectionModel::selectionChanged, this, &TTaskListPanel::selectionChanged);
    // A model reset clears the selection without any signal from the selection model, so listeners
    // would otherwise keep a task that is no longer selected.
    connect(model, &QAbstractItemModel::modelReset, this, &TTaskListPanel::selectionChanged);
    addWidget(m_icons);
    addWidget(m_details);
    ApplyColumnWidths();
    // Comes after addWidget because setCurrentWidget works only on pages already in the stack.
    SetViewStyle(3);
}

void TTaskListPanel::SetViewStyle(int viewStyle)
{
    // Out-of-range styles are clamped: -1 becomes 0 and 7 becomes 3.
    m_style = qBound(0, viewStyle, 3);
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize);
    switch (m_style) {
    case 0:
        m_icons->setViewMode(QListView::IconMode);
        m_icons->setIconSize(QSize(icon * 2, icon * 2));
        // With a small icon of 16 pixels the icons are 32 by 32 in cells of 128 by 80, which
        // leaves room for wrapped names.
        m_icons->setGridSize(QSize(icon * 8, icon * 5));
        m_icons->setWordWrap(true);
        m_icons->setMovement(QListView::Static);
        m_icons->setResizeMode(QListView::Adjust);
        break;
    case 1:
    case 2:
        m_icons->setViewMode(QListView::ListMode);
        m_icons->setIconSize(QSize(icon, icon));
        // An empty size turns the grid off; otherwise the cells set for large icons would remain.
        m_icons->setGridSize(QSize());
        m_icons->setWordWrap(false);
        // Small icons run in rows across, the list in columns down.
        m_icons->setFlow(m_style == 1 ? QListView::LeftToRight : QListView::TopToBottom);
        m_icons->setWrapping(true);
        m_icons->setResizeMode(QListView::Adjust);
        m_icons->setSpacing(m_style == 1 ? 6 : 2);
        break;
    default: break;
    }
    setCurrentWidget(m_style == 3 ? static_cast<QWidget *>(m_details) : m_icons);
}

void TTaskListPanel::SetSortIndicator(int column, bool az)
{
    m_details->header()->setSortIndicator(column, az ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TTaskListPanel::ApplyColumnWidths()
{
    const TSettings &s = Settings();
    // Copies the atomic settings into plain numbers, indexed by model column. A zero matches
    // neither branch below and leaves the column as it is.
    const int w[] = {s.ViewSizeName,    s.ViewSizeType,   s.ViewSizeLastRun,
                     s.ViewSizeNextRun, s.ViewSizeSource, s.ViewSizeDestination};
    // Stored widths below -2 are ignored; -1 and -2 mean "fit the contents" and "fit the header".
    for (int c = 0; c < 6; ++c) {
        if (w[c] > 0)
            m_details->setColumnWidth(c, w[c]);
        else if (w[c] == -1 || w[c] == -2)
            m_details->resizeColumnToContents(c);
    }
}

void TTaskListPanel::StoreColumnWidths() const
{
    TSettings &s = Settings();
    // Atomics cannot be copied, so the array holds pointers; its order must match the one in
    // ApplyColumnWidths. A hidden column reports width 0, and storing that would lose its real
    // width.
    std::atomic<int32_t> *w[] = {&s.ViewSizeName,    &s.ViewSizeType,   &s.ViewSizeLastRun,
                                 &s.ViewSizeNextRun, &s.ViewSizeSource, &s.ViewSizeDestination};
    // A hidden column keeps the width it had when it showed.
    for (int c = 0; c < 6; ++c)
        if (!m_details->isColumnHidden(c))
            *w[c] = m_details->columnWidth(c);
}

void TTaskListPanel::ApplyColumnOrder()
{
    const QList<int> order = TTaskColumnOrder::Parse(Settings().ViewColumns.get());
    QHeaderView *header = m_details->header();
    for (int c = 0; c < TTaskColumnOrder::ColumnCount; ++c)
        m_details->setColumnHidden(c, !order.contains(c));
    // moveSection takes screen positions, hence the visualIndex lookup on every step. Positions
    // before i are already settled. For the order 0,3,1 column 3 moves from position 3 to 1, which
    // pushes column 1 to position 2, where it belongs; hidden columns end up behind.
    for (int i = 0; i < order.size(); ++i)
        header->moveSection(header->visualIndex(order[i]), i);
    ApplyColumnWidths();
}

TTask *TTaskListPanel::SelectedTask() const
{
    // selectedRows counts a row only when all its columns are selected, which the SelectRows
    // behaviour and the Rows flag in SelectRow provide.
    const QModelIndexList rows = m_selection->selectedRows();
    return rows.isEmpty() ? nullptr : m_model->TaskAt(rows.first().row());
}

void TTaskListPanel::SelectRow(int row)
{
    // A negative row deselects; the current index stays where it was.
    if (row < 0) {
        m_selection->clearSelection();
        return;
    }
    const QModelIndex i = m_model->index(row, 0);
    m_selection->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    CurrentView()->scrollTo(i);
}

QAbstractItemView *TTaskListPanel::CurrentView() const
{
    return m_style == 3 ? static_cast<QAbstractItemView *>(m_details) : m_icons;
}

void TTaskListPanel::WidenColumnsToContents()
{
    // Resizing to the contents can also shrink a column, so the old width is put back when it was
    // larger: 150 with contents of 90 stays 150, with contents of 200 it becomes 200. Columns 4
    // and 5 are left alone.
    for (int c = 0; c < 4; ++c) {
        const int old = m_details->columnWidth(c);
        m_details->resizeColumnToContents(c);
        if (m_details->columnWidth(c) < old)
            m_details->setColumnWidth(c, old);
    }
}
