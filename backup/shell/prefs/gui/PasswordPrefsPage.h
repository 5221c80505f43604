#pragma once
// "Task Password": the default protection password of tasks and its reminder. The stored
// password is never shown; changing it (or removing it) takes the current one first.

#include "backup/shell/prefs/gui/PrefsPage.h"

class QCheckBox;

class TPasswordPrefsPage : public TPrefsPage
{
    Q_OBJECT
public:
    explicit TPasswordPrefsPage(QWidget *parent = nullptr);
    void Load(const TSettings &settings) override;
    void Store(TSettings &settings) const override;
    bool Check(QString *why, QWidget **focus) const override;

private:
    void ShowState();

    QCheckBox *m_change;
    QLineEdit *m_current, *m_new, *m_confirm, *m_reminder;
    QString m_stored;
};
