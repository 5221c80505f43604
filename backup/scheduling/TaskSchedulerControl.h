#pragma once
// A task's work item in the system scheduler, which here is the user's crontab. A work item is
// a marker comment naming it ("# Brackenhold (NAME, ID id)") and one crontab line per trigger,
// each ending in the comment " # Brackenhold ID id"; nothing else in the table is ever touched.
// Every change reads the table, replaces the task's own lines and installs the table as a whole.
// The work item is found again by the task's ID, so renaming the task does not lose it.

#include <QString>
#include <QStringList>

class TTaskSchedulerControl
{
public:
    TTaskSchedulerControl(const QString &taskName, const QString &taskId);

    // Whether a usable `crontab` command exists.
    static bool TaskSchedulerAvailable();

    // Reads the table again; false (with ErrorString) when it cannot be read.
    bool FindWorkItem();
    // The name of the task's work item, empty when there is none.
    QString WorkItemName() const { return m_workItem; }
    // The schedules ("MIN HOUR DAY MONTH WEEKDAY" or "@daily" and the like) of its triggers.
    QStringList Triggers() const { return m_triggers; }

    // Creates the work item, or replaces its triggers, with `schedules`. A schedule that cron
    // would not take is refused with a message and nothing is written.
    bool AddOrModify(const QStringList &schedules);
    // Deletes the work item (no confirmation); true when there is none afterwards.
    bool Remove();

    // "Not scheduled." without a work item, "No triggers set." without triggers, else one
    // schedule per line.
    QString TriggersText() const;
    QString ErrorString() const { return m_error; }

    // The work item's name for a task.
    static QString WorkItemNameFor(const QString &taskName, const QString &taskId);
    // Why `schedule` is not a crontab schedule, empty when it is one.
    static QString CheckSchedule(const QString &schedule);
    // The crontab line of one trigger.
    QString TriggerLine(const QString &schedule) const;

private:
    bool IsHeader(const QString &line) const;
    bool IsTrigger(const QString &line) const;
    bool Rewrite(const QStringList &block);

    QString m_name;
    QString m_id;
    QString m_workItem;
    QStringList m_triggers;
    QString m_error;
};
