#pragma once
// "MS Task Scheduler": the task's entries in the system scheduler (the user's crontab here).
// Changes made on this page take effect at once, whatever the dialog's OK or Cancel; without a
// usable crontab command the buttons are disabled.

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class QPlainTextEdit;
class QPushButton;

class TMsSchedulerPage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit TMsSchedulerPage(QWidget *parent = nullptr);

    void Load(const TTask &task) override;

    // The schedules the Add/Modify editor offers and takes back (one per line); tests set it.
    using ScheduleEditor = std::function<bool(QWidget *parent, QString *schedules)>;
    static void SetScheduleEditor(ScheduleEditor editor);

private:
    void AddOrModify();
    void Remove();
    void Refresh();

    QString m_name;
    QString m_id;
    QPlainTextEdit *m_triggers;
    QPushButton *m_add;
    QPushButton *m_remove;
};
