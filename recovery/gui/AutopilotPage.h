#pragma once
// Page 4: the auto-pilot, the target folder (stored as it is typed) and keep-structure.

#include "recovery/gui/WizardPage.h"

class QCheckBox;
class QLineEdit;
struct TRecoverySettings;

class TAutopilotPage : public TWizardPage
{
    Q_OBJECT
public:
    TAutopilotPage(TRecoverySettings &settings, QWidget *parent = nullptr);
    void Load();
    void Store(); // auto-pilot and keep-structure (the folder is stored as it is edited)
    QCheckBox *AutoPilot() const { return m_auto; }
    QLineEdit *Folder() const { return m_folder; }
    QCheckBox *KeepStructure() const { return m_keep; }

private:
    TRecoverySettings &m_settings;
    QCheckBox *m_auto, *m_keep;
    QLineEdit *m_folder;
};
