#pragma once
// Page 1: the drives the engine found and the disk images the user opened.

#include "recovery/RecoveryDrive.h"
#include "recovery/gui/WizardPage.h"

class QTreeWidget;
class TRecoveryMain;

class TDrivesPage : public TWizardPage
{
    Q_OBJECT
public:
    TDrivesPage(TRecoveryMain &main, QWidget *parent = nullptr);

    QTreeWidget *List() const { return m_list; }
    TRecoveryDrivePtr Chosen() const;
    // Adds a disk image to the engine's list and rescans; selects its first drive. False (with
    // the reason in `error`) when it cannot be read.
    bool AddImage(const QString &file, QString *error = nullptr);
    void OpenImage();  // "Open image..."
    void ShowProperties();

signals:
    void Activated();      // Enter or double-click: same as Next
    void ChoiceChanged();

private:
    void Refill();
    TRecoveryMain &m_main;
    QTreeWidget *m_list;
    QString m_wantPath;  // the drive to select after the next refill
};
