#pragma once
// "Task Defaults": what a task uses for each section whose UseDefault flag is set: programs
// run before and after, the dial-up connection, hardware profiles to skip, the transfer speed
// limit, the worker's CPU priority and the power settings.

#include "backup/shell/prefs/gui/PrefsPage.h"

class QCheckBox;
class QComboBox;

class TTaskDefaultsPrefsPage : public TPrefsPage
{
    Q_OBJECT
public:
    explicit TTaskDefaultsPrefsPage(QWidget *parent = nullptr);
    void Load(const TSettings &settings) override;
    void Store(TSettings &settings) const override;

private:
    QWidget *ProgramRow(const QString &caption, const char *name, QCheckBox **use, QLineEdit **program,
                        QCheckBox **wait);
    void ShowState();

    QCheckBox *m_before, *m_beforeWait, *m_after, *m_afterWait, *m_disconnect, *m_bandwidthUse;
    QLineEdit *m_beforeProgram, *m_afterProgram, *m_skipList;
    QComboBox *m_dialEntry, *m_unit, *m_cpu, *m_battery;
    QSpinBox *m_bandwidth;
    QString m_unitLoaded;
};
