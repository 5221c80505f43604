/*
 * Declares the page with its two like groups of controls, one for each program.
 */
#pragma once
// "Run Programs": programs run before and after the task.

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class QCheckBox;
class QPushButton;

class TRunProgramsPage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit TRunProgramsPage(QWidget *parent = nullptr);
    void ApplyState(const TPropState &state) override;

private:
    // Only pointers to the controls of one program. Their parent widget owns them, so a Row can be
    // copied and returned by value.
    struct Row
    {
        QCheckBox *use;
        QLineEdit *program;
        QPushButton *browse;
        QCheckBox *wait;
    };
    Row AddRow(QWidget *parent, const QString &caption, const char *name);

    TDefaultChoice *m_choice;
    Row m_before, m_after;
};
