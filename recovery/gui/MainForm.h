#pragma once
// The recovery wizard: the picture strip, the ten pages and the bottom bar. Next and Back move
// between the pages; CheckState sets the buttons; arriving at a page stores the earlier pages'
// choices into the settings and starts the scans and the auto-pilot.

#include "recovery/gui/GuiQuestions.h"

#include <QWidget>

#include <array>
#include <memory>

class QPushButton;
class QStackedWidget;
class TAutopilotPage;
class TColumnWidths;
class TDrivesPage;
class TFinishPage;
class TModePage;
class TPictureStrip;
class TRecoveryMain;
class TRecoverySession;
class TResultsPage;
class TScanPage;
class TTypesPage;
class TWelcomePage;

class TMainForm : public QWidget
{
    Q_OBJECT
public:
    enum Page {
        WelcomeTabSheet,
        DriveSelectTabSheet,
        TypesTabSheet,
        ModeTabSheet,
        AutopilotTabSheet,
        ScanFileSystemTabSheet,
        PreviewFileSystemTabSheet,
        ScanDriveSectorsTabSheet,
        PreviewDriveSectorsTabSheet,
        FinishTabSheet,
        PageCount
    };

    explicit TMainForm(TRecoverySession &session, QWidget *parent = nullptr);
    ~TMainForm() override;

    int PageIndex() const;
    void BottomButtonNextClick();
    void BottomButtonBackClick();
    void CheckState();
    // A scan runs or an auto-pilot recovery is in progress: Next and Back do nothing.
    bool Busy() const;
    // Closes without the exit question (a signal from the system); a running scan is stopped first.
    void ForceClose();

    TRecoveryMain &Main() { return *m_main; }
    TDrivesPage *Drives() const { return m_drives; }
    TTypesPage *Types() const { return m_types; }
    TModePage *Mode() const { return m_mode; }
    TAutopilotPage *Autopilot() const { return m_autopilot; }
    TScanPage *Scan(int scan) const { return m_scan[scan]; }
    TResultsPage *Results(int scan) const { return m_results[scan]; }
    TFinishPage *Finish() const { return m_finish; }
    QPushButton *BackButton() const { return m_back; }
    QPushButton *NextButton() const { return m_next; }
    QPushButton *CloseButton() const { return m_close; }
    QPushButton *MenuButton() const { return m_menuButton; }
    QPushButton *HelpButton() const { return m_help; }

    void OpenPreferences(int page);
    void ShowAbout();
    void ShowHelp();

signals:
    void Closed(); // the window closed for good (the program ends)

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *BuildBottomBar();
    void GoTo(int page);
    void Arrive(int page);
    void RunAutoPilot(int scan);
    void StartScan(int scan);
    void ShowMenu();
    std::array<TColumnWidths *, 3> ColumnLists() const;
    void ReadPosition();
    void WritePosition();

    TRecoverySession &m_session;
    TGuiQuestions m_questions;
    std::unique_ptr<TRecoveryMain> m_main;
    TPictureStrip *m_strip;
    QStackedWidget *m_pages;
    TWelcomePage *m_welcome;
    TDrivesPage *m_drives;
    TTypesPage *m_types;
    TModePage *m_mode;
    TAutopilotPage *m_autopilot;
    TScanPage *m_scan[2];
    TResultsPage *m_results[2];
    TFinishPage *m_finish;
    QPushButton *m_menuButton, *m_back, *m_next, *m_close, *m_help;
    bool m_forceClose = false;
    bool m_closePending = false;
    bool m_positionRead = false;
    bool m_startPending[2] = {false, false};
};
