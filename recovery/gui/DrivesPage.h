#pragma once
// Page 1: the drives the engine found and the disk images the user opened.

#include "recovery/RecoveryDrive.h"
#include "recovery/gui/WizardPage.h"

class QTreeWidget;
class TColumnWidths;
class TRecoveryMain;

class TDrivesPage : public TWizardPage
{
    Q_OBJECT
public:
    TDrivesPage(TRecoveryMain &main, QWidget *parent = nullptr);

    QTreeWidget *List() const { return m_list; }
    TColumnWidths *Widths() const { return m_widths; }
    TRecoveryDrivePtr Chosen() const;
    // Adds a disk image to the engine's list and rescans; selects its first drive. False (with
    // the reason in `error`) when it cannot be read.
    bool AddImage(const QString &file, QString *error = nullptr);
    void OpenImage(); // "Open image..."
    // When the chosen device cannot be read, offers to open it through UDisks2 and otherwise says
    // which right is missing. True when the chosen drive can be read (now).
    bool EnsureReadable();
    // Reads `device` through the descriptor UDisks2 hands over, rescans and selects it. False,
    // with the reason in `error`, when UDisks2 is absent or refuses.
    bool OpenThroughUDisks(const QString &device, QString *error);
    void ShowProperties();

signals:
    void Activated(); // Enter or double-click: same as Next
    void ChoiceChanged();

private:
    void Refill();
    TRecoveryMain &m_main;
    QTreeWidget *m_list;
    TColumnWidths *m_widths;
    QString m_wantPath; // the drive to select after the next refill
};
