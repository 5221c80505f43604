/*
 * Declares the battery page, which maps a stored mode letter to three radio buttons and back.
 */
#pragma once
// "Power Management": behaviour on battery power.

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class QRadioButton;

class TPowerPage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit TPowerPage(QWidget *parent = nullptr);
    void Load(const TTask &task) override;
    void Store(TTask &task) const override;

private:
    QRadioButton *m_modes[3];
    // Letter from the last Load.
    QString m_loadedMode;
};
