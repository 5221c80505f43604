#pragma once
// "Internal Schedule": the task's schedule items, edited in place (Cancel restores them).

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class QPushButton;
class QTreeWidget;

class TSchedulePage : public TTaskPropPage
{
    Q_OBJECT
public:
    TSchedulePage(TTask &task, QWidget *parent = nullptr);
    void Load(const TTask &task) override;
    QTreeWidget *List() const { return m_list; }
    void Rebuild();
    void Add();
    void Modify();
    void Remove();

private:
    int Selected() const;
    void UpdateButtons();

    TTask &m_task;
    QTreeWidget *m_list;
    QPushButton *m_add, *m_modify, *m_remove;
};
