/*
 * Shows the task's schedule items as a list with tick boxes and edits them straight in the TTask
 * the page holds by reference. Row i of the list stands for element i of m_task.Schedules, and the
 * handlers rely on that match. Add, Modify and Remove change the vector first and then call
 * Rebuild, which refills the list from it. A tick goes the other way, from the row into the item's
 * Enabled flag.
 */
#include "backup/shell/taskprop/gui/SchedulePage.h"

#include "backup/shell/taskprop/gui/ScheduleItemForm.h"
#include "common/Language.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TSchedulePage::TSchedulePage(TTask &task, QWidget *parent)
    : TTaskPropPage(
        LangStr(QStringLiteral("Internal Schedule"), QStringLiteral("strTaskPropAutorunInternalSchedule")),
        parent)
    , m_task(task)
{
    auto *row = new QHBoxLayout;
    m_list = Named(new QTreeWidget(this), "scheduleList");
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    row->addWidget(m_list, 1);
    auto *buttons = new QVBoxLayout;
    m_add = Named(new QPushButton(tr("&Add..."), this), "scheduleAdd");
    m_modify = Named(new QPushButton(tr("&Modify..."), this), "scheduleModify");
    m_remove = Named(new QPushButton(tr("&Remove..."), this), "scheduleRemove");
    for (QPushButton *b : {m_add, m_modify, m_remove})
        buttons->addWidget(b);
    buttons->addStretch(1);
    row->addLayout(buttons);
    Body()->addLayout(row, 1);
    auto *skip =
        Named(new QCheckBox(tr("Skip a scheduled run that was missed (more than 60 seconds late)"), this),
              "scheduleSkipMissed");
    Body()->addWidget(skip);
    BindCheck(skip, TASK_FIELD(ScheduleSkipMissed));
    connect(m_add, &QPushButton::clicked, this, &TSchedulePage::Add);
    connect(m_modify, &QPushButton::clicked, this, &TSchedulePage::Modify);
    connect(m_remove, &QPushButton::clicked, this, &TSchedulePage::Remove);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &TSchedulePage::Modify);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TSchedulePage::UpdateButtons);
    // Fires for changes made by code as well as by the user, which is why Rebuild blocks the
    // list's signals while it fills the rows.
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) {
        const int row = m_list->indexOfTopLevelItem(item);
        if (row >= 0 && row < int(m_task.Schedules.size()))
            m_task.Schedules[size_t(row)].Enabled = item->checkState(0) == Qt::Checked;
    });
}

void TSchedulePage::Load(const TTask &task)
{
    TTaskPropPage::Load(task);
    Rebuild();
}

int TSchedulePage::Selected() const
{
    // A tree can have a current item that is not selected, for example after a Ctrl+click on it,
    // so both are tested; -1 means no row to act on.
    QTreeWidgetItem *item = m_list->currentItem();
    return item && item->isSelected() ? m_list->indexOfTopLevelItem(item) : -1;
}

void TSchedulePage::UpdateButtons()
{
    m_modify->setEnabled(Selected() >= 0);
    m_remove->setEnabled(Selected() >= 0);
}

void TSchedulePage::Rebuild()
{
    const int selected = Selected();
    // Holds until the function returns, so neither clearing nor selecting raises a signal here;
    // UpdateButtons is therefore called by hand at the end.
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (const TTaskScheduleItem &s : m_task.Schedules) {
        auto *item = new QTreeWidgetItem(m_list, {s.GetStrCaption()});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, s.Enabled ? Qt::Checked : Qt::Unchecked);
        item->setToolTip(0, s.GetStrCaption());
    }
    // The selection is kept by index, not by item. With three rows, removing row 1 selects the
    // former row 2; removing row 2 leaves no selection, since 2 is not below the new count of 2.
    if (selected >= 0 && selected < m_list->topLevelItemCount())
        m_list->setCurrentItem(m_list->topLevelItem(selected));
    UpdateButtons();
}

void TSchedulePage::Add()
{
    TTaskScheduleItem item;
    if (!TScheduleItemForm::Edit(this, item, m_task.LastRun))
        return;
    m_task.Schedules.push_back(item);
    Rebuild();
    // The new item was pushed at the back, so its row is the last. Rebuild's blocker is gone by
    // now, and the selection signal updates the buttons.
    m_list->setCurrentItem(m_list->topLevelItem(m_list->topLevelItemCount() - 1));
}

void TSchedulePage::Modify()
{
    const int row = Selected();
    // The element itself is passed by reference, so an accepted edit needs no copying back, only
    // new captions in the list.
    if (row >= 0 && TScheduleItemForm::Edit(this, m_task.Schedules[size_t(row)], m_task.LastRun))
        Rebuild();
}

void TSchedulePage::Remove()
{
    const int row = Selected();
    if (row < 0)
        return;
    const QString text = LangStr(QStringLiteral("Remove this Schedule (%s) from the list?"),
                                 QStringLiteral("strProgectPropScheduleRemoveConfirm"))
                             .replace(QLatin1String("%s"), m_task.Schedules[size_t(row)].GetStrCaption());
    if (QMessageBox::question(this,
                              LangStr(QStringLiteral("Confirmation"), QStringLiteral("strConfirmation")),
                              text, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    m_task.Schedules.erase(m_task.Schedules.begin() + row);
    Rebuild();
}
