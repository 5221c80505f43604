/*
 * Runs the dialog over the live task: BuildPages creates the pages, the constructor loads each one
 * and applies the state rules, and page signals come back here when one page's choice affects
 * another. A page number is at once the Page value, the index in m_pages, the stack index and the
 * number in the tree item, so these must stay in step. The task is also written before OK, by the
 * preview timer, the rules and the filter test, so undoing a Cancel is left to EditTaskProperties.
 * OnOk runs its checks before it stores every page.
 */
#include "backup/shell/taskprop/gui/TaskPropertiesForm.h"

#include "backup/shell/taskprop/gui/AutoDialPage.h"
#include "backup/shell/taskprop/gui/BandwidthPage.h"
#include "backup/shell/taskprop/gui/CompressionPage.h"
#include "backup/shell/taskprop/gui/CpuPage.h"
#include "backup/shell/taskprop/gui/DestinationPage.h"
#include "backup/shell/taskprop/gui/EmailPage.h"
#include "backup/shell/taskprop/gui/EncryptionPage.h"
#include "backup/shell/taskprop/gui/ErrorHandlingPage.h"
#include "backup/shell/taskprop/gui/EventAlertsPage.h"
#include "backup/shell/taskprop/gui/FiltersPage.h"
#include "backup/shell/taskprop/gui/FiltersTestForm.h"
#include "backup/shell/taskprop/gui/FolderField.h"
#include "backup/shell/taskprop/gui/FolderMonitorPage.h"
#include "backup/shell/taskprop/gui/FtpAdvancedForm.h"
#include "backup/shell/taskprop/gui/GeneralPage.h"
#include "backup/shell/taskprop/gui/HardwareProfilePage.h"
#include "backup/shell/taskprop/gui/HotKeyPage.h"
#include "backup/shell/taskprop/gui/LinksPage.h"
#include "backup/shell/taskprop/gui/LogSettingsPage.h"
#include "backup/shell/taskprop/gui/MsSchedulerPage.h"
#include "backup/shell/taskprop/gui/MultiFolderForm.h"
#include "backup/shell/taskprop/gui/ObsoletePage.h"
#include "backup/shell/taskprop/gui/OptionsPage.h"
#include "backup/shell/taskprop/gui/PowerPage.h"
#include "backup/shell/taskprop/gui/RunProgramsPage.h"
#include "backup/shell/taskprop/gui/SchedulePage.h"
#include "backup/shell/taskprop/gui/SmartDetectPage.h"
#include "backup/shell/taskprop/gui/SourcePage.h"
#include "backup/shell/taskprop/gui/TaskPasswordPage.h"
#include "backup/shell/taskprop/gui/VersionsPage.h"
#include "backup/tasks/TaskVariables.h"
#include "common/Language.h"
#include "common/gui/TranslateForm.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// OnOk writes the page then open here, so Cancel leaves the number alone; a value out of range is
// caught when a dialog opens.
int g_rememberedPage = 0;

QString Caption(const char *def, const char *key) { return LangStr(QLatin1String(def), QLatin1String(key)); }

} // namespace

int TTaskPropertiesForm::RememberedPage() { return g_rememberedPage; }
void TTaskPropertiesForm::SetRememberedPage(int page) { g_rememberedPage = page; }

// The task must outlive the dialog, which keeps a reference and writes through it. Pages are
// built, loaded and put under the rules before StateChanged is connected, so filling the controls
// does not re-run the rules for each change.
TTaskPropertiesForm::TTaskPropertiesForm(TTask &task, QWidget *parent)
    : QDialog(parent)
    , m_task(task)
{
    setObjectName(QStringLiteral("TaskPropertiesForm"));
    auto *layout = new QVBoxLayout(this);
    auto *split = new QSplitter(this);
    m_tree = new QTreeWidget(split);
    m_tree->setObjectName(QStringLiteral("navigator"));
    m_tree->setHeaderHidden(true);
    m_tree->setMinimumWidth(180);
    m_stack = new QStackedWidget(split);
    split->addWidget(m_tree);
    split->addWidget(m_stack);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    split->setSizes({200, 760});
    layout->addWidget(split, 1);
    auto *buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    layout->addWidget(buttons);
    // The style's own help icon reads as "expand" in several styles: a question mark is clearer.
    buttons->button(QDialogButtonBox::Help)
        ->setIcon(QIcon::fromTheme(QStringLiteral("help-contents"),
                                   style()->standardIcon(QStyle::SP_MessageBoxQuestion)));
    connect(buttons, &QDialogButtonBox::helpRequested, this, [] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(platform::resourceFolder(QStringLiteral("brackenhold"))
                                                      + QStringLiteral("help/index.html")));
    });
    // OK goes to OnOk, not straight to accept, so a failed check can keep the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &TTaskPropertiesForm::OnOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    BuildPages();
    m_tree->expandAll();
    m_tree->resizeColumnToContents(0);

    // Fill every control from the task, then the rules.
    for (TTaskPropPage *page : m_pages)
        page->Load(task);
    setWindowTitle(Caption("Brackenhold Task Properties - [%s]", "strProgectPropFormTitle")
                       .replace(QLatin1String("%s"), m_general->NameEdit()->text()));
    ApplyStateRules();
    for (TTaskPropPage *page : m_pages)
        connect(page, &TTaskPropPage::StateChanged, this, &TTaskPropertiesForm::ApplyStateRules);
    connect(m_general, &TGeneralPage::NameChanged, this, [this](const QString &name) {
        setWindowTitle(Caption("Brackenhold Task Properties - [%s]", "strProgectPropFormTitle")
                           .replace(QLatin1String("%s"), name));
    });
    connect(m_general, &TGeneralPage::ActionChosen, this, &TTaskPropertiesForm::ActionChosen);
    connect(m_destination, &TDestinationPage::KindChosen, this, &TTaskPropertiesForm::DestinationChosen);
    connect(m_destination, &TDestinationPage::AdvancedFtpRequested, this, &TTaskPropertiesForm::AdvancedFtp);
    connect(m_source, &TSourcePage::ExpandRequested, this, &TTaskPropertiesForm::ExpandSources);
    connect(m_source, &TSourcePage::ChooseFoldersRequested, this, &TTaskPropertiesForm::ChooseSources);
    connect(m_filters, &TFiltersPage::TestRequested, this, &TTaskPropertiesForm::TestFilters);
    connect(m_alerts, &TEventAlertsPage::EmailSettingsRequested, this, [this] { SelectPage(pgEmail); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            PageChanged(item->data(0, Qt::UserRole).toInt());
    });

    // A remembered number outside 0 to 26, such as 27, falls back to the first page.
    const int start = g_rememberedPage >= 0 && g_rememberedPage < PageCount ? g_rememberedPage : 0;
    // Presetting the last page keeps PageChanged from taking the opening for a move away from
    // General: with start 5 and the member's initial 0 it would apply the archive name.
    m_lastPage = start;
    SelectPage(start);

    m_preview = new QTimer(this);
    m_preview->setInterval(300);
    connect(m_preview, &QTimer::timeout, this, &TTaskPropertiesForm::RefreshPreview);
    m_preview->start();
    RefreshPreview();
    TranslateForm(this);
    resize(980, 680);
}

// Appends one page to m_pages, the stack and the tree under the same number. The page comes
// without a parent; the scroll area takes ownership of it and lets it be taller than the dialog.
void TTaskPropertiesForm::AddPage(TTaskPropPage *page, QTreeWidgetItem *parentItem)
{
    const int n = int(m_pages.size());
    m_pages.push_back(page);
    auto *scroll = new QScrollArea(m_stack);
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(scroll);
    // The tree caption repeats the page's own heading, found by the object name that TTaskPropPage
    // hands to its frame. A page must have such a widget with a text property, for the result is
    // used directly.
    const QString caption =
        page->findChild<QWidget *>(QStringLiteral("pageHeading"))->property("text").toString();
    auto *item =
        parentItem ? new QTreeWidgetItem(parentItem, {caption}) : new QTreeWidgetItem(m_tree, {caption});
    item->setData(0, Qt::UserRole, n);
}

// The calls to top and child must follow the Page enumeration exactly, because AddPage numbers
// pages by arrival. A page added without its enumerator shifts all later numbers: one extra page
// before Versions would make pgVersions, 6, open the newcomer.
void TTaskPropertiesForm::BuildPages()
{
    auto top = [this](TTaskPropPage *page) {
        AddPage(page, nullptr);
        return m_tree->topLevelItem(m_tree->topLevelItemCount() - 1);
    };
    auto child = [this](TTaskPropPage *page, QTreeWidgetItem *parentItem) { AddPage(page, parentItem); };

    top(m_general = new TGeneralPage);
    top(m_source = new TSourcePage);
    top(m_destination = new TDestinationPage);
    top(m_filters = new TFiltersPage(m_task));
    top(m_compression = new TCompressionPage);
    top(m_encryption = new TEncryptionPage);
    top(m_versions = new TVersionsPage);
    top(m_obsolete = new TObsoletePage);
    top(new TOptionsPage);
    top(new TErrorHandlingPage(m_task));
    // A links page names its targets by Page number and hands the requested one to SelectPage; it
    // also takes a number of its own, here 10.
    auto *autorun = new TLinksPage(
        Caption("Autorun and Schedule", "strTaskPropAutorunAndSchedule"),
        tr("The Task can start by itself: at set times, when a disk is attached, when its source folders "
           "change, at a key press, or from the system's task scheduler."),
        {{tr("Internal Scheduler"), pgSchedule},
         {tr("Media Detect && Run"), pgSmartDetect},
         {tr("Folder Monitor"), pgFolderMonitor},
         {tr("Hot Key"), pgHotKey},
         {tr("MS Task Scheduler"), pgMsScheduler}});
    QTreeWidgetItem *autorunItem = top(autorun);
    child(new TSchedulePage(m_task), autorunItem);
    child(new TSmartDetectPage, autorunItem);
    child(new TFolderMonitorPage, autorunItem);
    child(new THotKeyPage, autorunItem);
    child(new TMsSchedulerPage, autorunItem);
    auto *advanced = new TLinksPage(
        Caption("Advanced", "strTaskPropAdvanced"),
        tr("Settings that most Tasks take from the program-wide defaults (see Preferences)."),
        {{Caption("Run Programs", "strTaskPropAdvancedRunPrograms"), pgRunPrograms},
         {Caption("Auto Dial", "strTaskPropAdvancedAutoDial"), pgAutoDial},
         {Caption("Hardware Profile", "strTaskPropAdvancedHardwareProfile"), pgHardwareProfile},
         {Caption("Limit Bandwith", "strTaskPropAdvancedLimitBandwith"), pgBandwidth},
         {Caption("Task Password", "strTaskPropAdvancedTaskPassword"), pgTaskPassword},
         {Caption("Log Settings", "strTaskPropAdvancedLogSettings"), pgLogSettings},
         {Caption("Event Alerts", "strTaskPropAdvancedEventAlerts"), pgEventAlerts},
         {Caption("CPU Performance", "strTaskPropAdvancedCPUPerformance"), pgCpu},
         {Caption("Power Management", "strTaskPropAdvancedPowerManagement"), pgPower},
         {Caption("Email Settings", "strTaskPropAdvancedEmailSettings"), pgEmail}});
    QTreeWidgetItem *advancedItem = top(advanced);
    child(new TRunProgramsPage, advancedItem);
    child(new TAutoDialPage, advancedItem);
    child(new THardwareProfilePage, advancedItem);
    child(new TBandwidthPage, advancedItem);
    child(m_password = new TTaskPasswordPage, advancedItem);
    child(new TLogSettingsPage, advancedItem);
    child(m_alerts = new TEventAlertsPage(m_task), advancedItem);
    child(new TCpuPage, advancedItem);
    child(new TPowerPage, advancedItem);
    child(m_email = new TEmailPage, advancedItem);
    for (TLinksPage *links : {autorun, advanced})
        connect(links, &TLinksPage::PageRequested, this, &TTaskPropertiesForm::SelectPage);
}

int TTaskPropertiesForm::CurrentPage() const { return m_stack->currentIndex(); }

// Moves both the tree and the stack to a page. The number must lie within 0 to 26, as PageChanged
// uses it as an index.
void TTaskPropertiesForm::SelectPage(int page)
{
    QTreeWidgetItemIterator it(m_tree);
    for (; *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == page) {
            m_tree->setCurrentItem(*it);
            break;
        }
    // setCurrentItem signals only when the item changes, so the page is also switched directly. If
    // the signal has already done it and the page is visible, this call returns at once.
    PageChanged(page);
}

void TTaskPropertiesForm::PageChanged(int page)
{
    // The visibility test matters at opening: page 0 already matches the stack and m_lastPage but
    // is not yet on screen, so it still gets its Shown call.
    if (m_stack->currentIndex() == page && m_lastPage == page && m_pages[size_t(page)]->isVisible())
        return;
    // NameChanged only retitles the window, so a name typed on General reaches the compression
    // page when General is left or the rules next run.
    if (m_lastPage == pgGeneral && page != pgGeneral)
        m_compression->ApplyArchiveName(m_general->NameEdit()->text());
    m_stack->setCurrentIndex(page);
    m_lastPage = page;
    m_pages[size_t(page)]->Shown();
}

TPropState TTaskPropertiesForm::State() const
{
    TPropState s;
    s.Action = m_general->Action();
    s.Dest = m_destination->Kind();
    // StoreKind puts the chosen kind into the task, from which DestType is then read. The method
    // is const, but m_task is a reference, so the task still changes.
    m_destination->StoreKind(m_task);
    s.DestType = m_task.DestType;
    s.CompressUse = m_compression->CompressUse();
    s.CryptUse = m_encryption->CryptUse();
    return s;
}

void TTaskPropertiesForm::ApplyStateRules()
{
    const TPropState s = State();
    for (TTaskPropPage *page : m_pages)
        page->ApplyState(s);
    m_compression->ApplyArchiveName(m_general->NameEdit()->text());
}

// Synchronize needs a single source folder and a local or LAN destination. If a test below fails,
// the action falls back to taBackup; if both fail, just the source message appears, as that test
// comes first.
void TTaskPropertiesForm::ActionChosen(int index)
{
    if (index == taSynchronize) {
        QString refusal;
        if (m_source->MultipleMode())
            refusal = Caption("Synchronization is possible only with single source folder. Please remove "
                              "unnecessary folders from the list.",
                              "strTaskPropChangeImpossibleMustBeOneSource");
        else if (m_destination->Kind() == 1)
            refusal = Caption("Synchronization is possible only with local or LAN destination folder.",
                              "strTaskPropChangeImpossibleMustBeLocalOrLan");
        if (!refusal.isEmpty()) {
            QMessageBox::information(this, QApplication::applicationName(), refusal);
            m_general->ActionList()->setCurrentIndex(taBackup);
        }
    }
    ApplyStateRules();
}

// The counterpart of ActionChosen: here the action stands and the destination gives way, back to
// index 0.
void TTaskPropertiesForm::DestinationChosen(int index)
{
    if (m_general->Action() == taSynchronize && index != 0) {
        m_destination->KindList()->setCurrentIndex(0);
        QMessageBox::information(
            this, Caption("Information", "strInformation"),
            Caption("Synchronization is possible only with local or LAN destination folder.",
                    "strTaskPropChangeImpossibleMustBeLocalOrLan"));
    }
    ApplyStateRules();
}

// Expanding would allow several source folders, which Synchronize rules out, so the test comes
// before the page changes.
void TTaskPropertiesForm::ExpandSources()
{
    if (m_general->Action() == taSynchronize) {
        QMessageBox::information(
            this, QApplication::applicationName(),
            Caption("Synchronization is possible only with single source folder. Please remove "
                    "unnecessary folders from the list.",
                    "strTaskPropChangeImpossibleMustBeOneSource"));
        return;
    }
    m_source->Expand();
}

void TTaskPropertiesForm::ChooseSources()
{
    QStringList current;
    // The page's present entries go into the task first, so the chooser starts with what the user
    // sees, not with what was loaded. Blank entries are left out: /a, a single space and /b give
    // /a and /b.
    m_source->StoreSources(m_task);
    for (const TSourceFolder &s : m_task.SourceFolders)
        if (!s.Folder.trimmed().isEmpty())
            current << s.Folder;
    QStringList chosen;
    if (!TMultiFolderForm::Choose(this, current, &chosen))
        return;
    m_source->ApplyChosenFolders(m_task, chosen);
    ApplyStateRules();
}

void TTaskPropertiesForm::AdvancedFtp()
{
    // A local connection carries the settings to the form and back. Cancelling drops it; accepting
    // changes the page, whose settings reach the task at its next Store.
    TFtpServerConnection ftp;
    m_destination->StoreFtp(ftp);
    if (TFtpAdvancedForm::Edit(this, ftp, ExpandVariables(m_task, ftp.Folder)))
        m_destination->LoadFtp(ftp);
}

// The test form works on the task, so the pages it may depend on are stored first and old
// expansions cleared after them. The filters page needs no storing because its list is edited in
// place.
void TTaskPropertiesForm::TestFilters()
{
    m_general->Store(m_task);
    m_source->StoreSources(m_task);
    m_destination->Store(m_task);
    m_versions->Store(m_task);
    m_obsolete->Store(m_task);
    m_task.ClearExpansions();
    TFiltersTestForm form(m_task, this);
    form.exec();
}

// Copies the current entries into the task so that variables expand from what is on screen, then
// shows the results. Typing need not trigger it; the timer picks new text up at the next tick.
void TTaskPropertiesForm::RefreshPreview()
{
    m_destination->StoreKind(m_task);
    m_task.VersionsKeepType = m_versions->Kind();
    m_task.DeleteKind = m_obsolete->Kind();
    m_task.DestLocal = m_destination->LocalFolder()->Text();
    m_task.DestFTP.Folder = m_destination->FtpFolder()->text();
    m_task.VersionsKeepArcFolder = m_versions->ArchiveFolder()->Text();
    m_task.ArchiveFolder = m_obsolete->ArchiveFolder()->Text();
    m_task.CompressFilename = m_compression->ArchiveNameEdit()->text();
    // Must stand between the assignments above and the expansions below, or results from the
    // earlier text could be shown.
    m_task.ClearExpansions();
    for (TFolderField *field :
         {m_destination->LocalFolder(), m_versions->ArchiveFolder(), m_obsolete->ArchiveFolder()})
        field->ShowExpansion(ExpandVariables(m_task, field->Text()));
    // The source preview appears only if expansion changed more than a final slash. /data/in
    // becomes /data/in/, equal to the source plus a slash, so the preview is empty; a source that
    // expands to /data/monday is shown as /data/monday/. An empty source is not expanded and shows
    // nothing.
    const QString source = m_source->Folder()->Text();
    QString expanded = source.isEmpty() ? QString() : ExpandVariables(m_task, source);
    if (!expanded.isEmpty() && !expanded.endsWith(QLatin1Char('/')))
        expanded += QLatin1Char('/');
    m_source->Folder()->ShowExpansion(expanded == source + QLatin1Char('/') || expanded == source ? QString()
                                                                                                  : expanded);
}

// The callers ask whether to correct a setting: Yes leads to its page, No accepts it as it is, and
// Cancel, like any other result, only returns to the dialog.
TTaskPropertiesForm::Answer TTaskPropertiesForm::Warn(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, Caption("Warning!", "strWarning"), text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    const int r = box.exec();
    return r == QMessageBox::Yes ? Answer::Yes : r == QMessageBox::No ? Answer::No : Answer::Cancel;
}

// The page is switched before the focus is set, as a widget on a hidden page cannot take focus at
// once; the message comes last, with the field already in view.
void TTaskPropertiesForm::Fail(int page, QWidget *focus, const QString &text)
{
    SelectPage(page);
    focus->setFocus();
    QMessageBox::critical(this, Caption("Error", "strError"), text);
}

// Warnings come first and can be passed with No; password errors follow and cannot. Each early
// return leaves the dialog open, with the task already holding what the first three calls wrote.
void TTaskPropertiesForm::OnOk()
{
    m_alerts->StoreShownSet(m_task);
    m_source->StoreSources(m_task);
    m_destination->StoreKind(m_task);

    // This test reads the task, hence StoreSources before it. A folder of blanks counts as none.
    const bool anySource = std::any_of(m_task.SourceFolders.begin(), m_task.SourceFolders.end(),
                                       [](const TSourceFolder &s) { return !s.Folder.trimmed().isEmpty(); });
    if (!anySource) {
        const Answer a =
            Warn(Caption("No Source folders configured for the Task - nothing will be copied. Do you "
                         "want to correct this setting?",
                         "strTaskPropNoSource"));
        if (a == Answer::Cancel)
            return;
        if (a == Answer::Yes) {
            SelectPage(pgSource);
            m_source->Folder()->Edit()->setFocus();
            return;
        }
    }
    if (m_destination->Kind() == 0 && m_destination->LocalFolder()->Text().trimmed().isEmpty()) {
        const Answer a =
            Warn(Caption("No Destination folder configured for the Task. Do you want to correct this "
                         "setting?",
                         "strTaskPropNoDestination"));
        if (a == Answer::Cancel)
            return;
        if (a == Answer::Yes) {
            SelectPage(pgDestination);
            m_destination->LocalFolder()->Edit()->setFocus();
            return;
        }
    }
    // Read straight from the task, where the filter list is edited. An enabled filter alone is not
    // enough: a list with just an enabled exclude filter still raises the warning.
    if (!(m_task.Filters.HasEnabledFilter() && m_task.Filters.HasEnabledIncludeFilter())) {
        const Answer a =
            Warn(Caption("No enabling File Filters configured for the Task - nothing will be copied. "
                         "Please add at least one filter of the type 'Include files matching the "
                         "wildcard \"*.*\"'. Do you want to correct the File Filter settings?",
                         "strTaskPropNoEnablingFilters"));
        if (a == Answer::Cancel)
            return;
        if (a == Answer::Yes) {
            SelectPage(pgFilters);
            m_filters->AddButton()->setFocus();
            return;
        }
    }
    // Differing entries count only while compression is in use, so leftovers in a switched-off
    // section do not block OK. The same holds for encryption and the task password below.
    if (m_compression->CompressUse() && m_compression->PasswordsDiffer())
        return Fail(pgCompression, m_compression->PasswordEdit(),
                    Caption("The two archive passwords entries do not match. Please reenter passwords.",
                            "strTaskPropCompressPasswordsMismatch"));
    if (m_encryption->CryptUse() && m_encryption->PasswordsDiffer())
        return Fail(pgEncryption, m_encryption->PasswordEdit(),
                    Caption("The two encryption passwords entries do not match. Please reenter passwords.",
                            "strTaskPropCryptPasswordsMismatch"));
    // Two empty entries match and pass the test above, so an empty encryption password needs its
    // own.
    if (m_encryption->CryptUse() && m_encryption->PasswordEmpty())
        return Fail(pgEncryption, m_encryption->PasswordEdit(),
                    Caption("The encryption password is not specified. Please enter password.",
                            "strTaskPropCryptPasswordEmpty"));
    // Two empty entries are accepted here; with an empty effective password AskTaskPassword does
    // not prompt.
    if (m_password->CustomChosen() && m_password->PasswordsDiffer())
        return Fail(pgTaskPassword, m_password->PasswordEdit(),
                    Caption("The two Task's passwords entries do not match. Please reenter passwords.",
                            "strTaskPropPasswordsMismatch"));

    StoreAll();
    // The hook may be unset, hence the test. It is called after StoreAll, so it sees the new
    // settings.
    if (TTask::FoldersMonitorRearm)
        TTask::FoldersMonitorRearm(&m_task);
    g_rememberedPage = CurrentPage();
    accept();
}

// Stores in Page order, so if two pages write the same field the later one wins. The expansions
// are cleared last, since they may rest on the earlier values.
void TTaskPropertiesForm::StoreAll()
{
    for (TTaskPropPage *page : m_pages)
        page->Store(m_task);
    m_task.ClearExpansions();
}
