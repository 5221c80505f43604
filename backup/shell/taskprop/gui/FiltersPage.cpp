/*
 * Shows the task's filters as a list with check boxes and edits them directly in m_task. Row i of
 * the list stands for m_task.Filters[i], so the index from Selected serves for both. Adding,
 * modifying, removing and moving change the filters first, then call Rebuild to recreate the rows,
 * and Select where the selection has to move. Ticks go the other way, from the rows into the
 * filters through TakeChecks.
 */
#include "backup/shell/taskprop/gui/FiltersPage.h"

#include "backup/shell/taskprop/gui/FilterForm.h"
#include "common/Language.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

TFiltersPage::TFiltersPage(TTask &task, QWidget *parent)
    : TTaskPropPage(LangStr(QStringLiteral("File Filters"), QStringLiteral("strTaskPropFileFilters")), parent)
    , m_task(task)
{
    Body()->addWidget(Note(tr("Filters are applied from the bottom up: the filter at the top of the list "
                              "has the last word.")));
    auto *row = new QHBoxLayout;
    m_list = Named(new QTreeWidget(this), "filterList");
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    row->addWidget(m_list, 1);
    auto *buttons = new QVBoxLayout;
    m_addButton = Named(new QPushButton(tr("Add..."), this), "filterAdd");
    m_modify = Named(new QPushButton(tr("Modify..."), this), "filterModify");
    m_remove = Named(new QPushButton(tr("Remove..."), this), "filterRemove");
    m_up = Named(new QPushButton(tr("Move Up"), this), "filterUp");
    m_down = Named(new QPushButton(tr("Move Down"), this), "filterDown");
    m_test = Named(new QPushButton(tr("Test Current Filters..."), this), "filterTest");
    for (QPushButton *b : {m_addButton, m_modify, m_remove, m_up, m_down})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(m_test);
    row->addLayout(buttons);
    Body()->addLayout(row, 1);

    m_addMenu = new QMenu(this);
    m_addMenu->addAction(tr("Add manually..."), this, &TFiltersPage::AddManually);
    QMenu *include = m_addMenu->addMenu(tr("Add Preset - Include"));
    QMenu *exclude = m_addMenu->addMenu(tr("Add preset - Exclude"));
    for (const TTaskFilterItem::Preset &p : TTaskFilterItem::Presets()) {
        QMenu *menu = p.Type == fitInclude ? include : exclude;
        // The preset is captured by value and turned into a filter only when chosen, so picking it
        // twice inserts two separate filters.
        menu->addAction(p.Caption, this, [this, p] { AddPreset(TTaskFilterItem::FromPreset(p)); });
    }
    m_addButton->setMenu(m_addMenu);

    m_popup = new QMenu(this);
    m_popup->addMenu(m_addMenu)->setText(tr("Add"));
    QAction *modify = m_popup->addAction(tr("Modify..."), this, &TFiltersPage::Modify);
    QAction *remove = m_popup->addAction(tr("Remove..."), this, &TFiltersPage::Remove);
    QAction *up = m_popup->addAction(tr("Move Up"), this, [this] { Move(-1); });
    QAction *down = m_popup->addAction(tr("Move Down"), this, [this] { Move(1); });
    // The menu takes its enabled states from the buttons just before it opens, so UpdateButtons
    // has only the buttons to maintain. The position is relative to the viewport, hence the
    // mapping through it.
    connect(m_list, &QTreeWidget::customContextMenuRequested, this, [=, this](const QPoint &pos) {
        modify->setEnabled(m_modify->isEnabled());
        remove->setEnabled(m_remove->isEnabled());
        up->setEnabled(m_up->isEnabled());
        down->setEnabled(m_down->isEnabled());
        m_popup->popup(m_list->viewport()->mapToGlobal(pos));
    });

    connect(m_modify, &QPushButton::clicked, this, &TFiltersPage::Modify);
    connect(m_remove, &QPushButton::clicked, this, &TFiltersPage::Remove);
    connect(m_up, &QPushButton::clicked, this, [this] { Move(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { Move(1); });
    connect(m_test, &QPushButton::clicked, this, &TFiltersPage::TestRequested);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &TFiltersPage::Modify);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TFiltersPage::UpdateButtons);
    // A tick writes into its filter at once.
    connect(m_list, &QTreeWidget::itemChanged, this, [this] { TakeChecks(); });
}

void TFiltersPage::Load(const TTask &) { Rebuild(); }

int TFiltersPage::Selected() const
{
    // An item can be current without being selected, so both are checked; -1 stands for no
    // selection.
    QTreeWidgetItem *item = m_list->currentItem();
    return item && item->isSelected() ? m_list->indexOfTopLevelItem(item) : -1;
}

void TFiltersPage::Select(int row)
{
    // An index outside the list, such as -1, or 0 when the list is empty, changes no selection.
    // UpdateButtons is called directly because Rebuild comes here with the list's signals blocked.
    if (row >= 0 && row < m_list->topLevelItemCount())
        m_list->setCurrentItem(m_list->topLevelItem(row));
    UpdateButtons();
}

void TFiltersPage::Rebuild()
{
    const int selected = Selected();
    // A new item joins the list at once without a tick, and setFlags already reports a change.
    // With signals on, TakeChecks would then set Enabled to false in the filter before
    // setCheckState reads it.
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (const TTaskFilterItem &f : m_task.Filters) {
        auto *item = new QTreeWidgetItem(m_list, {f.Caption()});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, f.Enabled ? Qt::Checked : Qt::Unchecked);
        item->setIcon(0, style()->standardIcon(f.FilterType == fitInclude ? QStyle::SP_DialogApplyButton
                                                                          : QStyle::SP_DialogCancelButton));
        item->setToolTip(0, f.Caption());
    }
    Select(selected);
}

void TFiltersPage::TakeChecks()
{
    // Copies the ticks of all rows, because the handler does not pass on which item changed.
    for (int i = 0; i < m_list->topLevelItemCount() && i < int(m_task.Filters.size()); ++i)
        m_task.Filters[size_t(i)].Enabled = m_list->topLevelItem(i)->checkState(0) == Qt::Checked;
}

void TFiltersPage::UpdateButtons()
{
    const int row = Selected();
    m_modify->setEnabled(row >= 0);
    m_remove->setEnabled(row >= 0);
    // With three filters, row 0 can only move down and row 2 only up; a single filter can do
    // neither.
    m_up->setEnabled(row > 0);
    m_down->setEnabled(row >= 0 && row < m_list->topLevelItemCount() - 1);
}

void TFiltersPage::AddManually()
{
    TTaskFilterItem filter;
    if (!TFilterForm::Edit(this, filter))
        return;
    AddPreset(filter);
}

void TFiltersPage::AddPreset(const TTaskFilterItem &filter)
{
    // A new filter goes in front, where it takes precedence over the others. Rebuild restores the
    // old row number, which now belongs to a different filter, hence the Select(0).
    m_task.Filters.insert(m_task.Filters.begin(), filter);
    Rebuild();
    Select(0);
}

void TFiltersPage::Modify()
{
    const int row = Selected();
    if (row < 0)
        return;
    if (TFilterForm::Edit(this, m_task.Filters[size_t(row)]))
        Rebuild();
}

void TFiltersPage::Remove()
{
    const int row = Selected();
    if (row < 0)
        return;
    const QString text = LangStr(QStringLiteral("Remove this filter (%s) from the list?"),
                                 QStringLiteral("strProgectPropFilterRemoveConfirm"))
                             .replace(QLatin1String("%s"), m_task.Filters[size_t(row)].Caption());
    if (QMessageBox::question(this,
                              LangStr(QStringLiteral("Confirmation"), QStringLiteral("strConfirmation")),
                              text, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    m_task.Filters.erase(m_task.Filters.begin() + row);
    Rebuild();
    // Removing row 3 selects row 2; removing row 0 selects the filter that moved up into its
    // place. If the list is now empty, Select finds no row 0 and only disables the buttons.
    Select(qMax(0, row - 1));
}

void TFiltersPage::Move(int delta)
{
    const int row = Selected();
    const int to = row + delta;
    // The test of row is needed on its own: with nothing selected row is -1, and a delta of 1
    // gives 0, which can be a valid target.
    if (row < 0 || to < 0 || to >= int(m_task.Filters.size()))
        return;
    // An exchange equals a move only between neighbours, and the callers pass -1 or 1.
    std::swap(m_task.Filters[size_t(row)], m_task.Filters[size_t(to)]);
    Rebuild();
    Select(to);
}
