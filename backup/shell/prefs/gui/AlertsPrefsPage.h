#pragma once
// "Event Alerts": the default alert records of scheduled runs, manual runs and silent mode,
// one tab each.

#include "backup/shell/prefs/gui/PrefsPage.h"

class QTabWidget;
class TAlertSetEditor;

class TAlertsPrefsPage : public TPrefsPage
{
    Q_OBJECT
public:
    explicit TAlertsPrefsPage(QWidget *parent = nullptr);
    void Load(const TSettings &settings) override;
    void Store(TSettings &settings) const override;
    TAlertSetEditor *Editor(int mode) const { return m_editors[mode]; }
    QTabWidget *Tabs() const { return m_tabs; }

private:
    QTabWidget *m_tabs;
    TAlertSetEditor *m_editors[3];
};
