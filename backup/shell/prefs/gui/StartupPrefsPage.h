#pragma once
// "Startup and Shutdown": starting with the session (the autostart entry), the main window
// and tray at start, closing and shutting down, and the hot key that shows the main window.

#include "backup/shell/prefs/gui/PrefsPage.h"

class QCheckBox;
class QKeySequenceEdit;
class QLabel;

class TStartupPrefsPage : public TPrefsPage
{
    Q_OBJECT
public:
    explicit TStartupPrefsPage(QWidget *parent = nullptr);
    void Load(const TSettings &settings) override;
    void Store(TSettings &settings) const override;
    bool Check(QString *why, QWidget **focus) const override;
    bool Apply(QString *why) override;

    QCheckBox *RunAtLogin() const { return m_runAtLogin; }
    uint16_t HotKeyCode() const;
    void SetHotKeyCode(uint16_t code);

    // The program the autostart entry runs (this executable unless set, for tests).
    static void SetProgramPath(const QString &path);

private:
    void ShowState();

    QCheckBox *m_runAtLogin, *m_hotKeyUse;
    QKeySequenceEdit *m_hotKey;
    QLabel *m_hotKeyValidity;
    bool m_runAtLoginWas = false;
};
