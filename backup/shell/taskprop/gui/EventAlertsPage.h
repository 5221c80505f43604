#pragma once
// "Event Alerts": the task's alert sets for scheduled, manual and silent runs, one shown at
// a time. Choosing another set stores the controls into the set shown so far.

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class QCheckBox;
class QGridLayout;
class QPushButton;

class TEventAlertsPage : public TTaskPropPage
{
    Q_OBJECT
public:
    TEventAlertsPage(TTask &task, QWidget *parent = nullptr);
    void Load(const TTask &task) override;
    void Store(TTask &task) const override;
    void ApplyState(const TPropState &state) override;
    // Stores the controls into the set shown (the first step of the checks on OK).
    void StoreShownSet(TTask &task) const;
    void ShowSet(int mode);
    QComboBox *SetList() const { return m_set; }

signals:
    void EmailSettingsRequested();

private:
    struct Row
    {
        QString prefix;
        QCheckBox *dialog = nullptr, *balloon = nullptr, *sound = nullptr, *email = nullptr;
        QLineEdit *soundFile = nullptr, *address = nullptr;
        QPushButton *browse = nullptr, *play = nullptr, *stop = nullptr, *test = nullptr;
    };
    void AddRow(QGridLayout *grid, const QString &caption, const QString &prefix);
    void Show(const TEventAlertsRec &rec);
    void Take(TEventAlertsRec &rec) const;

    TTask &m_task;
    TDefaultChoice *m_choice;
    QComboBox *m_set;
    std::vector<Row> m_rows;
    QCheckBox *m_sendLog;
    int m_shown = amScheduled;
};
