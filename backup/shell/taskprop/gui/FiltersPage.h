#pragma once
// "File Filters": the task's filter list, edited in place (Cancel restores it from the copy
// saved when the dialog opened).

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class QMenu;
class QPushButton;
class QTreeWidget;

class TFiltersPage : public TTaskPropPage
{
    Q_OBJECT
public:
    TFiltersPage(TTask &task, QWidget *parent = nullptr);
    void Load(const TTask &task) override;
    QTreeWidget *List() const { return m_list; }
    QPushButton *AddButton() const { return m_addButton; }
    void Rebuild();
    void AddManually();
    void AddPreset(const TTaskFilterItem &filter);
    void Modify();
    void Remove();
    void Move(int delta);

signals:
    void TestRequested();

private:
    int Selected() const;
    void Select(int row);
    void TakeChecks();
    void UpdateButtons();

    TTask &m_task;
    QTreeWidget *m_list;
    QPushButton *m_addButton, *m_modify, *m_remove, *m_up, *m_down, *m_test;
    QMenu *m_addMenu;
    QMenu *m_popup;
};
