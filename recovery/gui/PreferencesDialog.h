/*
 * Declares a dialog that works on the caller's settings by reference: it reads them while it is
 * built and changes them in accept().
 */
#pragma once
// "Preferences": Common Settings, Drive Access, Confirmations and Interface Language. OK takes
// every value back into the settings (saved at exit with the others).

#include <QDialog>

#include "common/Language.h"

class QCheckBox;
class QListWidget;
class QSpinBox;
class QTabWidget;
struct TRecoverySettings;

class TPreferencesDialog : public QDialog
{
    Q_OBJECT
public:
    // The values are tab indexes and follow the order in which the constructor adds the tabs.
    enum Page { CommonPage = 0, DriveAccessPage = 1, ConfirmationsPage = 2, LanguagePage = 3 };

    // A negative page reopens the tab of the last OK. The settings must outlive the dialog, which
    // keeps a reference to them.
    TPreferencesDialog(TRecoverySettings &settings, int page, QWidget *parent = nullptr);

    void accept() override;

    QTabWidget *Tabs() const { return m_tabs; }
    QCheckBox *SplashShow() const { return m_splash; }
    QSpinBox *SplashDelay() const { return m_delay; }
    QSpinBox *Retries() const { return m_retries; }
    QSpinBox *Buffer() const { return m_buffer; }
    QSpinBox *Threads() const { return m_threads; }
    QListWidget *Languages() const { return m_languages; }

private:
    QWidget *CommonSettings();
    QWidget *DriveAccess();
    QWidget *Confirmations();
    QWidget *InterfaceLanguage();

    TRecoverySettings &m_settings;
    QTabWidget *m_tabs;
    QCheckBox *m_splash, *m_confirm[4];
    QSpinBox *m_delay, *m_retries, *m_pause, *m_buffer, *m_threads;
    QListWidget *m_languages;
    // Filled once by InterfaceLanguage(); list rows and m_openedLanguage index into it.
    QList<TLanguageEntry> m_entries;
    int m_openedLanguage = 0;
};
