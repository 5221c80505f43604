#pragma once
// "Folder Monitor": start the task when something changes in its source folders.

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class QCheckBox;

class TFolderMonitorPage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit TFolderMonitorPage(QWidget *parent = nullptr);
    void ApplyState(const TPropState &state) override;

private:
    QCheckBox *m_use;
    QWidget *m_inner;
};
