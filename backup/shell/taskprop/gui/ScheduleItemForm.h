#pragma once
// The editor of one schedule item: its kind with that kind's fields, and the next five run
// times the item would give.

#include "backup/tasks/ScheduleItem.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;

class TScheduleItemForm : public QDialog
{
    Q_OBJECT
public:
    // `lastRun`: the task's last run, from which the preview counts.
    TScheduleItemForm(const TTaskScheduleItem &item, double lastRun, QWidget *parent = nullptr);
    static bool Edit(QWidget *parent, TTaskScheduleItem &item, double lastRun);
    TTaskScheduleItem Result() const;
    QString PreviewText() const;
    // One run time as the preview shows it (local time, no time zone).
    static QString RunText(double when);

private:
    QWidget *BuildEvery(QSpinBox **spin, const QString &unit);
    QWidget *BuildDays(QComboBox **every, QCheckBox **days, const QString &everyCaption,
                       const QStringList &counts);
    QWidget *BuildMonthly();
    QWidget *BuildWait(QCheckBox **check, QSpinBox **spin, const QString &caption);
    QWidget *BuildOnce();
    QWidget *StartTimeRow(QCheckBox **use, QTimeEdit **time, QWidget *page);
    void Refresh();

    TTaskScheduleItem m_item;
    double m_lastRun;
    QCheckBox *m_enabled;
    QComboBox *m_kind;
    QStackedWidget *m_pages;
    QSpinBox *m_minutes, *m_hours;
    QComboBox *m_dailyEvery, *m_weeklyEvery;
    QCheckBox *m_dailyDays[7], *m_weeklyDays[7], *m_months[12];
    QCheckBox *m_dailyUse, *m_weeklyUse, *m_monthlyUse, *m_onceUse;
    QTimeEdit *m_dailyTime, *m_weeklyTime, *m_monthlyTime, *m_onceTime;
    QComboBox *m_monthlyKind, *m_monthDay, *m_whichWeek, *m_whichDay;
    QCheckBox *m_sysWait, *m_progWait, *m_shutdownLimit;
    QSpinBox *m_sysSecs, *m_progSecs, *m_shutdownSecs;
    QDateEdit *m_onceDate;
    QLabel *m_preview;
};
