#pragma once
// "General": name, ID, action and the optional log-on user.

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class TGeneralPage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit TGeneralPage(QWidget *parent = nullptr);
    void Load(const TTask &task) override;
    void Store(TTask &task) const override;
    QLineEdit *NameEdit() const { return m_name; }
    QComboBox *ActionList() const { return m_action; }
    int Action() const { return m_action->currentIndex(); }

signals:
    void NameChanged(const QString &name);
    // The user picked an action (not set by loading); the form checks it.
    void ActionChosen(int index);

private:
    QLineEdit *m_name;
    QLineEdit *m_id;
    QComboBox *m_action;
};
