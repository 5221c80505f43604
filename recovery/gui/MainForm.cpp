/*
 * Runs the wizard as a stack of pages whose index is the Page enum. Next and Back check the
 * current page and then call GoTo, which switches the page, lets Arrive move choices into the
 * shared settings or schedule work, and has CheckState set the buttons. Scans and auto-pilot
 * recoveries are started from zero timers, and the flags in TRecoveryMain's State together with
 * m_startPending tell Busy that something is under way. Signals from TRecoveryMain bring control
 * back here to refresh the buttons, step on, or finish a close that had to wait.
 */
#include "recovery/gui/MainForm.h"

#include "recovery/FileTypesModel.h"
#include "recovery/RecoveryMain.h"
#include "recovery/RecoverySession.h"
#include "recovery/RecoverySettings.h"
#include "recovery/UndelLib.h"
#include "recovery/gui/AboutDialog.h"
#include "recovery/gui/AutopilotPage.h"
#include "recovery/gui/ColumnWidths.h"
#include "recovery/gui/DrivesPage.h"
#include "recovery/gui/FinishPage.h"
#include "recovery/gui/HelpLauncher.h"
#include "recovery/gui/ModePage.h"
#include "recovery/gui/PictureStrip.h"
#include "recovery/gui/PreferencesDialog.h"
#include "recovery/gui/ResultsPage.h"
#include "recovery/gui/ScanPage.h"
#include "recovery/gui/TypesPage.h"
#include "recovery/gui/WelcomePage.h"
#include "recovery/gui/WizardIcons.h"

#include "Version.h"
#include "common/Language.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>

namespace {

// Indexed by the Page enum, so the order must follow it. The two scan pages share one topic and
// the two result pages another, which is why names repeat.
const char *const kHelpTopics[] = {"contents.html",  "drives.html", "types.html",   "mode.html",
                                   "autopilot.html", "scan.html",   "results.html", "scan.html",
                                   "results.html",   "finish.html"};

} // namespace

// m_questions is declared before m_main and so is constructed first; m_main is given a reference
// to it and is also destroyed before it. The pages come after m_main because several take it in
// their constructors, and GoTo comes last because it touches the pages, the strip and the bottom
// bar.
TMainForm::TMainForm(TRecoverySession &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_questions(this)
    , m_main(std::make_unique<TRecoveryMain>(session.Settings, session.Formats, m_questions))
{
    setWindowTitle(QStringLiteral("ThimbleshorePro"));
    setWindowIcon(WizardIcons::Program());
    m_main->ExistsChoice = TExistsChoice::Ask;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setSpacing(0);
    m_strip = new TPictureStrip;
    top->addWidget(m_strip);
    m_pages = new QStackedWidget;
    top->addWidget(m_pages, 1);
    outer->addLayout(top, 1);
    outer->addWidget(BuildBottomBar());

    TRecoverySettings &s = session.Settings;
    m_welcome = new TWelcomePage;
    m_drives = new TDrivesPage(*m_main);
    m_types = new TTypesPage(s, session.Formats, m_questions, session.Store);
    m_mode = new TModePage;
    m_mode->Load(s.RecoverySearchExisting);
    m_autopilot = new TAutopilotPage(s);
    m_autopilot->Load();
    // The scan constants double as indexes into the two-element arrays for pages, results and
    // pending starts.
    for (int scan : {scanFileSystem, scanClusters}) {
        m_scan[scan] = new TScanPage(*m_main, scan);
        m_results[scan] = new TResultsPage(*m_main, scan);
    }
    m_finish = new TFinishPage(*m_main);
    // The insertion order must equal the Page enum, since GoTo passes enum values straight to
    // setCurrentIndex. A new page needs a place here, in the enum, in kHelpTopics and in the
    // picture strip.
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_welcome, m_drives, m_types, m_mode, m_autopilot, m_scan[0],
                                          m_results[0], m_scan[1], m_results[1], m_finish})
        m_pages->addWidget(w);

    connect(m_drives, &TDrivesPage::ChoiceChanged, this, &TMainForm::CheckState);
    // Activating a drive acts as a press of Next, but only while Next is enabled, so it cannot get
    // past the rule that a drive must be chosen.
    connect(m_drives, &TDrivesPage::Activated, this, [this] {
        if (PageIndex() == DriveSelectTabSheet && m_next->isEnabled())
            BottomButtonNextClick();
    });
    // Completes a close that closeEvent put off. The zero timer lets the code that emitted the
    // signal return before the window closes.
    connect(m_main.get(), &TRecoveryMain::ScanStateChanged, this, [this] {
        CheckState();
        if (m_closePending && !Busy())
            QTimer::singleShot(0, this, &QWidget::close);
    });
    // The scans' own step to the next page (auto-pilot), once the scan has returned.
    connect(
        m_main.get(), &TRecoveryMain::AutoPilotNext, this,
        [this](int scan) {
            // The call is queued, so the user may have left the page by the time it runs; the page
            // test drops such a late step.
            const int page = scan == scanFileSystem ? ScanFileSystemTabSheet : ScanDriveSectorsTabSheet;
            if (PageIndex() == page)
                BottomButtonNextClick();
        },
        Qt::QueuedConnection);
    for (int scan : {scanFileSystem, scanClusters})
        connect(m_scan[scan], &TScanPage::StartRequested, this, [this, scan] { StartScan(scan); });
    connect(m_finish, &TFinishPage::RecoverAnother, this, [this] { GoTo(DriveSelectTabSheet); });

    auto *f1 = new QShortcut(QKeySequence::HelpContents, this);
    connect(f1, &QShortcut::activated, this, &TMainForm::ShowHelp);

    // Sizes are given for 96 dpi and never shrink below that. At 144 dpi the scale is 1.5, so the
    // minimum becomes 895 by 636 pixels.
    const qreal scale = qMax<qreal>(1.0, logicalDpiX() / 96.0);
    setMinimumSize(int(597 * scale), int(424 * scale));
    resize(int(760 * scale), int(560 * scale));
    m_main->WatchDeviceChanges();
    GoTo(WelcomeTabSheet);
}

// Defined here because the unique_ptr needs the complete TRecoveryMain to delete it, and the
// header only forward-declares that class.
TMainForm::~TMainForm() = default;

QWidget *TMainForm::BuildBottomBar()
{
    auto *bar = new QWidget;
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(10, 8, 10, 10);
    m_menuButton = new QPushButton(LangStr("&Menu...", "strMenuButton"));
    auto *link =
        new QLabel(QStringLiteral("<a href=\"https://www.zelvanto.example/\">www.zelvanto.example</a>"));
    link->setOpenExternalLinks(true);
    // The captions carry their arrows; an arrow icon beside them would say it twice.
    m_back = new QPushButton(LangStr("< &Back", "strBackButton"));
    m_next = new QPushButton(LangStr("&Next >", "strNextButton"));
    m_close = new QPushButton(LangStr("&Close", "strCloseButton"));
    m_help = new QPushButton(WizardIcons::Themed("help-contents", "help"), LangStr("&Help", "strHelpButton"));
    m_next->setDefault(true);
    m_next->setAutoDefault(true);
    layout->addWidget(m_menuButton);
    layout->addSpacing(8);
    layout->addWidget(link);
    layout->addStretch();
    layout->addWidget(m_back);
    layout->addWidget(m_next);
    layout->addSpacing(8);
    layout->addWidget(m_close);
    layout->addWidget(m_help);
    connect(m_menuButton, &QPushButton::clicked, this, &TMainForm::ShowMenu);
    connect(m_back, &QPushButton::clicked, this, &TMainForm::BottomButtonBackClick);
    connect(m_next, &QPushButton::clicked, this, &TMainForm::BottomButtonNextClick);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_help, &QPushButton::clicked, this, &TMainForm::ShowHelp);
    // A plain QWidget does not close on Escape as a QDialog does. The shortcut adds this and obeys
    // the enabled state of the Close button.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_close->isEnabled())
            close();
    });
    return bar;
}

int TMainForm::PageIndex() const { return m_pages->currentIndex(); }

// A start that is scheduled but has not yet run counts as busy too; otherwise a click between
// arriving at a scan page and its timer firing could still change the page.
bool TMainForm::Busy() const
{
    for (int scan : {scanFileSystem, scanClusters}) {
        if (m_main->State[scan].Running || m_main->State[scan].AutoRecovering || m_startPending[scan])
            return true;
    }
    return false;
}

// Serves the button, a drive activation and the auto-pilot alike, so automatic steps pass the same
// checks as manual ones. Each failed check returns early and leaves the wizard on its page.
void TMainForm::BottomButtonNextClick()
{
    if (Busy()) {
        CheckState();
        return;
    }
    TRecoverySettings &s = m_session.Settings;
    const int page = PageIndex();
    if (page == DriveSelectTabSheet && !m_drives->EnsureReadable())
        return;
    if (page == TypesTabSheet) {
        // The page's choices must be stored first, because CanLeavePage judges the formats and
        // settings, not the widgets.
        m_types->Store();
        if (!TFileTypesModel::CanLeavePage(m_session.Formats, s)) {
            QMessageBox::information(this, LangStr("Information", "strInformation"),
                                     TFileTypesModel::NoSelectionMessage());
            return;
        }
    }
    if (page == AutopilotTabSheet) {
        const TRecoveryDrivePtr drive = m_main->CurrentDrive();
        if (drive && TRecoveryMain::TargetOnDrive(s.RecoveryTargetFolder, *drive)) {
            QMessageBox::warning(
                this, LangStr("Warning", "strWarning"),
                LangStr("The destination folder is on the same drive with the source. You should "
                        "change the destination location for recovered files.",
                        "strSameDiskError"));
            return;
        }
    }
    // One row per result page: the page, the scan whose list it shows, and the question with its
    // language key.
    const struct
    {
        int page;
        int scan;
        const char *text;
        const char *key;
    } notRestored[] = {
        {PreviewFileSystemTabSheet, scanFileSystem,
         "You haven't restored any of the files. Please make sure that you have marked all required files "
         "and pressed "
         "the \"Recover\" button in the current dialogue before you move on to the next step of the recovery "
         "process. "
         "Do you want to move on to the next step?",
         "strNoFilesRestored1"},
        {PreviewDriveSectorsTabSheet, scanClusters,
         "You haven't restored any of the files. Please make sure that you have marked all required files "
         "and pressed "
         "the \"Recover\" button in the current dialogue. Do you want to move on to the next step?",
         "strNoFilesRestored2"},
    };
    // Asks only when the list has entries and none were recovered from it; an empty list or an
    // earlier recovery lets the step through. No is the default, so the user stays unless Yes is
    // chosen.
    for (const auto &n : notRestored) {
        if (page == n.page && m_main->List(n.scan).Count() > 0 && !m_main->State[n.scan].RecoveredAny
            && QMessageBox::warning(this, LangStr("Warning", "strWarning"),
                                    LangStr(QString::fromLatin1(n.text), QString::fromLatin1(n.key)),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   != QMessageBox::Yes)
            return;
    }
    // PageCount is 10, so from the finish page (9) the test 10 < 10 fails and nothing happens.
    if (page + 1 < PageCount)
        GoTo(page + 1);
}

void TMainForm::BottomButtonBackClick()
{
    if (Busy()) {
        CheckState();
        return;
    }
    const int page = PageIndex();
    if (page > WelcomeTabSheet)
        GoTo(page - 1);
}

// Arrive must run before CheckState: it may set m_startPending or AutoRecovering, and CheckState
// has to see them to disable the buttons at once.
void TMainForm::GoTo(int page)
{
    m_pages->setCurrentIndex(page);
    m_strip->SetStep(page);
    Arrive(page);
    CheckState();
}

// What arriving at a page does, once per arrival.
void TMainForm::Arrive(int page)
{
    TRecoverySettings &s = m_session.Settings;
    switch (page) {
    case ModeTabSheet: m_types->Store(); break;
    case AutopilotTabSheet:
        s.RecoverySearchExisting = m_mode->SearchExisting();
        m_autopilot->Load();
        break;
    case ScanFileSystemTabSheet:
    case ScanDriveSectorsTabSheet: {
        const int scan = page == ScanFileSystemTabSheet ? scanFileSystem : scanClusters;
        // The auto-pilot page's values enter the settings here, before the timer below can start
        // the scan. The sector scan's page comes later and needs no second store.
        if (scan == scanFileSystem)
            m_autopilot->Store();
        m_scan[scanClusters]->ShowFreeClusters(!s.RecoverySearchExisting);
        const TScanState &st = m_main->State[scan];
        // Done keeps a return with Back from scanning again, and the pending flag keeps a second
        // timer from being queued. The zero timer delays the start until GoTo has finished and the
        // buttons are disabled.
        if (!st.Done && !st.Running && !m_startPending[scan]) {
            m_startPending[scan] = true;
            QTimer::singleShot(0, this, [this, scan] { StartScan(scan); });
        }
        break;
    }
    case PreviewFileSystemTabSheet:
    case PreviewDriveSectorsTabSheet: {
        const int scan = page == PreviewFileSystemTabSheet ? scanFileSystem : scanClusters;
        // The list is reloaded on each arrival, and this must precede the auto-pilot, which works
        // through the same results page.
        m_results[scan]->Reload();
        const TScanState &st = m_main->State[scan];
        // Runs once per scan result, as AutoRecoveryDone blocks a repeat. AutoRecovering is set
        // now and not in RunAutoPilot, so Busy already holds the wizard while the timer waits.
        if (s.RecoveryAutoPilot && !st.AutoRecoveryDone && !st.AutoRecovering) {
            m_main->State[scan].AutoRecovering = true;
            QTimer::singleShot(0, this, [this, scan] { RunAutoPilot(scan); });
        }
        break;
    }
    case FinishTabSheet: m_finish->Fill(); break;
    default: break;
    }
}

// Reached from Arrive's timer and from the scan page's own request. The guard makes a call for a
// finished or running scan, or without a drive, do nothing, so an earlier log is not cleared.
void TMainForm::StartScan(int scan)
{
    // Cleared before the early return, because a flag left set would keep Busy true.
    m_startPending[scan] = false;
    TScanState &st = m_main->State[scan];
    if (st.Done || st.Running || !m_main->CurrentDrive())
        return;
    m_scan[scan]->ClearLog();
    if (scan == scanFileSystem)
        m_main->StartScanFileSystem();
    else
        m_main->StartScanDriveSectors();
    CheckState();
}

void TMainForm::RunAutoPilot(int scan)
{
    TRecoverySettings &s = m_session.Settings;
    TScanState &st = m_main->State[scan];
    // The progress window is application-modal: the wizard takes no input while it runs.
    m_results[scan]->RecoverAll();
    // A failed or stopped recovery switches the auto-pilot off in the settings, so neither the
    // step below nor the next results page goes on by itself; the user continues by hand.
    const bool ok = m_results[scan]->Recover();
    st.Cancelled = !ok;
    if (!ok)
        s.RecoveryAutoPilot = false;
    // Must be cleared before CheckState and BottomButtonNextClick: both ask Busy, which would keep
    // the buttons disabled and refuse the step.
    st.AutoRecovering = false;
    st.AutoRecoveryDone = true;
    CheckState();
    const int page = scan == scanFileSystem ? PreviewFileSystemTabSheet : PreviewDriveSectorsTabSheet;
    // Recover may have kept the event loop running, so the page is compared again before stepping
    // on.
    if (s.RecoveryAutoPilot && !st.Cancelled && PageIndex() == page)
        BottomButtonNextClick();
}

// Recomputes the three buttons from the current page and the scan states, starting from enabled
// and switching off what does not apply. It keeps no state of its own, so it can be called after
// any change.
void TMainForm::CheckState()
{
    const int page = PageIndex();
    bool back = true, next = true, close = true;
    switch (page) {
    case WelcomeTabSheet: back = false; break;
    case DriveSelectTabSheet: next = m_main->CurrentDrive() != nullptr; break;
    case TypesTabSheet: m_types->EnableFilters(); break;
    case ScanFileSystemTabSheet:
    case ScanDriveSectorsTabSheet: {
        const TScanState &st = m_main->State[page == ScanFileSystemTabSheet ? scanFileSystem : scanClusters];
        // While work runs the three buttons are off, yet the window's own close control still
        // reaches closeEvent, which offers to stop the work. Afterwards Next needs a finished
        // scan, while Back and Close do not.
        if (st.Running || Busy())
            back = next = close = false;
        else
            next = st.Done;
        break;
    }
    case PreviewFileSystemTabSheet:
    case PreviewDriveSectorsTabSheet:
        if (Busy())
            back = next = close = false;
        break;
    case FinishTabSheet: next = false; break;
    default: break;
    }
    m_back->setEnabled(back);
    m_next->setEnabled(next);
    m_close->setEnabled(close);
}

void TMainForm::ShowMenu()
{
    QMenu menu(this);
    menu.addAction(LangStr("Common Settings...", "strMenuCommonSettings"), this,
                   [this] { OpenPreferences(TPreferencesDialog::CommonPage); });
    menu.addAction(LangStr("Drive Access...", "strMenuDriveAccess"), this,
                   [this] { OpenPreferences(TPreferencesDialog::DriveAccessPage); });
    menu.addAction(LangStr("Confirmations...", "strMenuConfirmations"), this,
                   [this] { OpenPreferences(TPreferencesDialog::ConfirmationsPage); });
    menu.addAction(LangStr("Interface Language...", "strMenuLanguage"), this,
                   [this] { OpenPreferences(TPreferencesDialog::LanguagePage); });
    menu.addSeparator();
    menu.addAction(LangStr("About...", "strMenuAbout"), this, &TMainForm::ShowAbout);
    menu.exec(QCursor::pos());
}

void TMainForm::OpenPreferences(int page)
{
    TPreferencesDialog dialog(m_session.Settings, page, this);
    dialog.exec();
}

void TMainForm::ShowAbout()
{
    TAboutDialog about(this);
    about.exec();
}

void TMainForm::ShowHelp()
{
    // The bound keeps the array index valid even for -1, which an empty page stack reports.
    ShowHelpTopic(this, QString::fromLatin1(kHelpTopics[qBound(0, PageIndex(), PageCount - 1)]));
}

// The flag makes closeEvent skip its questions. If work is running, this first close is ignored
// and the ScanStateChanged handler closes the window later.
void TMainForm::ForceClose()
{
    m_forceClose = true;
    close();
}

// While busy, the event is ignored whatever the user answers: Yes only requests the stop and marks
// the close as pending. When idle, the exit question depends on the ConfirmationsShutdown setting
// and is left out on the finish page.
void TMainForm::closeEvent(QCloseEvent *event)
{
    if (Busy()) {
        // Stop what runs, then close once it has returned.
        if (m_forceClose
            || QMessageBox::question(
                   this, LangStr("Confirmation", "strConfirmation"),
                   LangStr("Are you sure you want to exit application?", "strConfirmAppExit"),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   == QMessageBox::Yes) {
            m_closePending = true;
            // Set so that the second, delayed close does not ask the same question again.
            m_forceClose = true;
            for (int scan : {scanFileSystem, scanClusters}) {
                m_main->State[scan].Cancelled = true;
                m_startPending[scan] = false;
            }
            // The field is a plain int32_t, so atomic_ref supplies the atomic store; the cast
            // gives it the non-const reference it requires.
            std::atomic_ref<int32_t>(const_cast<int32_t &>(undellib::ScanParams().RunFlag)).store(0);
        }
        event->ignore();
        return;
    }
    if (!m_forceClose && m_session.Settings.ConfirmationsShutdown && PageIndex() != FinishTabSheet
        && QMessageBox::question(this, LangStr("Confirmation", "strConfirmation"),
                                 LangStr("Are you sure you want to exit application?", "strConfirmAppExit"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    // Reached only when the close goes ahead, so a refused one writes nothing. The store happens
    // before Closed is emitted, since that signal ends the program.
    WritePosition();
    event->accept();
    emit Closed();
}

void TMainForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The saved placement is applied on the first show only; a later show keeps the position the
    // user has given the window.
    if (!m_positionRead) {
        m_positionRead = true;
        ReadPosition();
    }
}

// The lists whose column widths are kept under "\Window", in the order of their value names.
std::array<TColumnWidths *, 3> TMainForm::ColumnLists() const
{
    return {m_drives->Widths(), m_results[scanFileSystem]->Widths(), m_results[scanClusters]->Widths()};
}

void TMainForm::ReadPosition()
{
    const TWindowSettings w = TWindowSettings::Read(m_session.Store);
    // Without a saved placement the column widths are left alone too, and the constructor's size
    // stands.
    if (!w.Placement)
        return;
    QList<int> widths;
    for (const auto &column : w.Columns)
        widths.append(column.second);
    // The widths are stored as one flat list and cut up by each list's column count. With counts
    // of 4, 5 and 5 the slices start at 0, 4 and 9; if fewer were stored, the last slices come out
    // short or empty.
    int from = 0;
    for (TColumnWidths *list : ColumnLists()) {
        const int count = int(list->Widths().size());
        list->Restore(widths.mid(from, count));
        from += count;
    }
    const TWindowPlacement &p = *w.Placement;
    // Right and Bottom are exclusive, while QRect's corner is inclusive, hence the -1: Left 100
    // and Right 860 give a width of 760. A rectangle below the minimum size is ignored.
    const QRect r(QPoint(p.Left, p.Top), QPoint(p.Right - 1, p.Bottom - 1));
    if (r.width() >= minimumWidth() && r.height() >= minimumHeight())
        setGeometry(r);
    // 3 stands for maximized, as WritePosition stores it. Setting the geometry first gives the
    // window a size to return to when it is restored.
    if (p.ShowCmd == 3)
        showMaximized();
}

void TMainForm::WritePosition()
{
    TWindowSettings w;
    TWindowPlacement p;
    // For a maximized window this is the rectangle it returns to, not the full screen, so both
    // states survive a restart.
    const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
    p.ShowCmd = isMaximized() ? 3 : 1;
    p.Left = r.left();
    p.Top = r.top();
    // Turns QRect's inclusive edge into the exclusive one that ReadPosition expects.
    p.Right = r.right() + 1;
    p.Bottom = r.bottom() + 1;
    p.MinX = p.MinY = p.MaxX = p.MaxY = -1;
    w.Placement = p;
    const QStringList &names = TWindowSettings::ColumnNames();
    // The running size of w.Columns picks the next name, so the order of ColumnLists decides which
    // width gets which name. Widths beyond the last name are dropped.
    for (TColumnWidths *list : ColumnLists())
        for (int width : list->Widths())
            if (w.Columns.size() < names.size())
                w.Columns.append({names[w.Columns.size()], width});
    w.Write(m_session.Store);
}
