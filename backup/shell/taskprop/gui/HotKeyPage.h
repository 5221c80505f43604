#pragma once
// "Hot Key": the system-wide key combination that starts the task.

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class QKeySequenceEdit;
class QLabel;

class THotKeyPage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit THotKeyPage(QWidget *parent = nullptr);
    void Load(const TTask &task) override;
    void Store(TTask &task) const override;
    uint16_t Code() const;
    void SetCode(uint16_t code);
    QString Validity() const;

private:
    void ShowValidity();

    QKeySequenceEdit *m_edit;
    QLabel *m_validity;
};
