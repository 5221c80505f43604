#pragma once
// "Options": how files are compared, copied and verified.

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class QCheckBox;

class TOptionsPage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit TOptionsPage(QWidget *parent = nullptr);
    void ApplyState(const TPropState &state) override;

private:
    QCheckBox *m_overwriteNewer, *m_clearArchive, *m_keepStructure;
};
