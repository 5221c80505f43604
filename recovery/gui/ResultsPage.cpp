/*
 * Builds the results page for either scan; m_scan picks the list, the titles, the columns and the
 * settings fields used. Two kinds of selection run side by side: the check marks kept by the model
 * decide what Recover and ResetSize act on, while the highlighted table rows decide what the
 * viewer, the information dialog and the preview panel show. Changes to either kind end in
 * UpdateButtons, and the shortcuts and the context menu then read the buttons' enabled state
 * instead of testing again. Sort changes go to the model first and then through StoreSort, which
 * copies the result to the settings and the header arrow.
 */
#include "recovery/gui/ResultsPage.h"

#include "recovery/FileFormats.h"
#include "recovery/RecoveryMain.h"
#include "recovery/RecoverySettings.h"
#include "recovery/UndelLib.h"
#include "recovery/gui/ColumnWidths.h"
#include "recovery/gui/FilePropertiesDialog.h"
#include "recovery/gui/PreviewPane.h"
#include "recovery/gui/RecoveryProgressDialog.h"
#include "recovery/gui/ResultsModel.h"
#include "recovery/gui/WaitWindow.h"
#include "recovery/gui/WizardIcons.h"

#include "common/Language.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

TResultsPage::TResultsPage(TRecoveryMain &main, int scan, QWidget *parent)
    : TWizardPage(scan == scanFileSystem
                      ? LangStr("Step 6 of 9: View and recover files after file system scan",
                                "strPreviewFileSystemTitle")
                      : LangStr("Step 8 of 9: View and recover files after sectors scan",
                                "strPreviewDriveSectorsTitle"),
                  parent)
    , m_main(main)
    , m_scan(scan)
{
    const bool fs = scan == scanFileSystem;
    m_model = new TResultsModel(main.List(scan), fs, this);
    const TRecoverySettings &s = main.Settings();
    // The two scans remember their sort column and direction in separate settings, so the initial
    // state comes from the pair that StoreSort writes for the same scan.
    m_model->SetSortColumn(fs ? s.GlobalFileSystemSortColumn : s.GlobalDriveSectorsSortColumn,
                           fs ? s.GlobalFileSystemSortOrderAZ : s.GlobalDriveSectorsSortOrderAZ);

    auto *about = new QLabel(
        fs ? LangStr("Files found through the file system: they keep their names and folders.",
                     "strResultsFileSystemNote")
           : LangStr("Files found by their contents: their names and folders are lost, so they are "
                     "named by type and number.",
                     "strResultsClustersNote"));
    about->setWordWrap(true);
    Body()->addWidget(about);
    auto *tools = new QHBoxLayout;
    m_filter = new QLineEdit;
    m_filter->setPlaceholderText(LangStr("Filter by name or type", "strFilterPlaceholder"));
    m_filter->setClearButtonEnabled(true);
    auto *filterLabel = new QLabel(LangStr("&Filter:", "strFilter"));
    filterLabel->setBuddy(m_filter);
    tools->addWidget(filterLabel);
    tools->addWidget(m_filter, 1);
    auto *all = new QPushButton(LangStr("Select &all", "strSelectAll"));
    auto *none = new QPushButton(LangStr("Select n&one", "strSelectNone"));
    auto *invert = new QPushButton(LangStr("Inv&ert Selection", "strInvertSelection"));
    tools->addWidget(all);
    tools->addWidget(none);
    tools->addWidget(invert);
    Body()->addLayout(tools);

    m_view = new QTableView;
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->verticalHeader()->hide();
    // Row height follows the font with 6 pixels to spare, so a 16 pixel font gives 22 pixel rows.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->setShowGrid(false);
    m_view->setWordWrap(false);
    m_view->horizontalHeader()->setSectionsClickable(true);
    // The view's own sorting stays off: the header only reports clicks and draws the arrow, and
    // the sectionClicked handler below does the sorting through the model.
    m_view->horizontalHeader()->setSortIndicatorShown(true);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->horizontalHeader()->setStretchLastSection(fs);
    if (!fs)
        m_view->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch); // names take the room
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_widths = new TColumnWidths(m_view->horizontalHeader());
    Body()->addWidget(m_view, 1);
    m_preview = new TPreviewPane;
    Body()->addWidget(m_preview);

    auto *buttons = new QHBoxLayout;
    m_recover =
        new QPushButton(WizardIcons::Themed("document-save", "recover"), LangStr("&Recover", "strRecover"));
    m_open =
        new QPushButton(WizardIcons::Themed("document-open", "preview"), LangStr("&Preview", "strPreview"));
    m_info = new QPushButton(WizardIcons::Themed("document-properties", "properties"),
                             LangStr("&Information", "strInformationButton"));
    m_reset = new QPushButton(LangStr("Rese&t Size...", "strResetSize"));
    // Only the cluster list offers a size reset; ContextMenu makes the same distinction for its
    // entry.
    m_reset->setVisible(!fs);
    m_imagePreview = new QPushButton(LangStr("Image &Preview", "strImagePreview"));
    m_imagePreview->setCheckable(true);
    // Set before the toggled handler is connected, so this initial state does not run
    // UpdateButtons on a half-built page.
    m_imagePreview->setChecked(true);
    buttons->addWidget(m_recover);
    buttons->addWidget(m_open);
    buttons->addWidget(m_info);
    buttons->addWidget(m_reset);
    buttons->addStretch();
    buttons->addWidget(m_imagePreview);
    Body()->addLayout(buttons);

    connect(m_filter, &QLineEdit::textChanged, m_model, &TResultsModel::SetFilter);
    connect(all, &QPushButton::clicked, this, [this] {
        // The wait window lives as long as this scope, so it covers the whole call below it.
        TWaitWindow wait(window(), LangStr("Loading file list... Please wait...", "strLoadingFileList"));
        m_model->SelectAll();
    });
    connect(none, &QPushButton::clicked, m_model, &TResultsModel::SelectNone);
    connect(invert, &QPushButton::clicked, m_model, &TResultsModel::InvertSelection);
    connect(m_model, &TResultsModel::CheckedChanged, this, &TResultsPage::UpdateButtons);
    // A model reset drops the highlighted rows without a selectionChanged signal, so the reset
    // itself has to refresh the buttons and the preview.
    connect(m_model, &QAbstractItemModel::modelReset, this, &TResultsPage::UpdateButtons);
    // setModel gives the view a new selection model, so this connection has to come after it and
    // would have to be made again if the model were replaced.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TResultsPage::UpdateButtons);
    connect(m_view, &QAbstractItemView::doubleClicked, this, &TResultsPage::OpenViewer);
    connect(m_view, &QWidget::customContextMenuRequested, this, &TResultsPage::ContextMenu);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        TWaitWindow wait(window(),
                         LangStr("Sorting file list... Please wait...", "strSortingFileListPleaseWait"));
        m_model->HeaderClicked(column);
        StoreSort();
    });
    connect(m_recover, &QPushButton::clicked, this, &TResultsPage::Recover);
    connect(m_open, &QPushButton::clicked, this, &TResultsPage::OpenViewer);
    connect(m_info, &QPushButton::clicked, this, &TResultsPage::ShowInformation);
    connect(m_reset, &QPushButton::clicked, this, &TResultsPage::ResetSize);
    connect(m_imagePreview, &QPushButton::toggled, this, [this](bool on) {
        // Visibility changes first because UpdateButtons reads it to decide whether the panel gets
        // an element.
        m_preview->setVisible(on);
        UpdateButtons();
    });
    auto shortcut = [this](const QKeySequence &key, auto slot) {
        // The keys work only while the focus is in this page or its children, so another page in
        // the same window can bind the same ones. The page owns the shortcut object.
        auto *sc = new QShortcut(key, this, this, slot, Qt::WidgetWithChildrenShortcut);
        Q_UNUSED(sc);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_R), [this] {
        // A shortcut bypasses the button, so the enabled state is tested here to keep both under
        // one rule.
        if (m_recover->isEnabled())
            Recover();
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_P), [this] {
        if (m_open->isEnabled())
            OpenViewer();
    });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Return), [this] {
        if (m_info->isEnabled())
            ShowInformation();
    });
    // Ctrl+A sets check marks; it does not highlight rows.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_A), [this] { m_model->SelectAll(); });
    // Draws the initial arrow in the header, which needs the view to exist already.
    StoreSort();
}

// Brings the page in line with the list after a scan. The preview lets go of its element before
// the rows are replaced, the sort state is applied before they are taken again, and UpdateButtons
// comes last because it depends on the new marks and rows.
void TResultsPage::Reload()
{
    m_preview->Forget();
    m_model->SetSortColumn(m_model->SortColumn(), m_model->SortAZ());
    m_model->Reload();
    // Columns are sized to their contents, then the first is capped: a 400 pixel name column
    // becomes 260, one of 180 stays. The cap matters for the file system list, since in the
    // cluster list column 0 stretches and takes its width from the space left.
    m_widths->Fit([this] {
        m_view->resizeColumnsToContents();
        if (m_view->columnWidth(0) > 260)
            m_view->setColumnWidth(0, 260);
    });
    StoreSort();
    UpdateButtons();
}

// Counts highlighted rows, not check marks.
int TResultsPage::SelectedRows() const { return m_view->selectionModel()->selectedRows().size(); }

// With no row or several rows highlighted there is no current element, so callers must expect
// null. The view's row numbers are the model's filtered rows, which is why ElementAt does the
// lookup.
TBaseElement *TResultsPage::Current() const
{
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    return rows.size() == 1 ? m_model->ElementAt(rows.first().row()) : nullptr;
}

void TResultsPage::UpdateButtons()
{
    // Recover depends on the marks, while Preview and Information need exactly one highlighted
    // row; a page can have ten files marked and still offer no preview.
    m_recover->setEnabled(m_model->CheckedCount() > 0);
    m_open->setEnabled(SelectedRows() == 1);
    m_info->setEnabled(SelectedRows() == 1);
    // Three cases: switched on and visible, the panel shows the current element; switched on but
    // hidden along with its page, it is left alone; switched off, it is given null.
    if (m_preview->isVisible() || !m_imagePreview->isChecked())
        m_preview->Show(m_imagePreview->isChecked() ? Current() : nullptr);
}

// To be called after each sort change. It reads the column and direction back from the model, so
// the settings and the arrow match what the model holds even where a header click flipped the
// direction.
void TResultsPage::StoreSort()
{
    TRecoverySettings &s = m_main.Settings();
    if (m_scan == scanFileSystem) {
        s.GlobalFileSystemSortColumn = m_model->SortColumn();
        s.GlobalFileSystemSortOrderAZ = m_model->SortAZ();
    } else {
        s.GlobalDriveSectorsSortColumn = m_model->SortColumn();
        s.GlobalDriveSectorsSortOrderAZ = m_model->SortAZ();
    }
    m_view->horizontalHeader()->setSortIndicator(
        m_model->SortColumn(), m_model->SortAZ() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

bool TResultsPage::Recover()
{
    // The marks count even on rows the filter hides: with ten files marked and three of them
    // showing, all ten are recovered.
    const std::vector<TBaseElement *> chosen = m_model->Checked();
    // Nothing marked counts as success, so a caller does not take it for a cancelled run;
    // RecoveredAny stays as it was.
    if (chosen.empty())
        return true;
    // Set before the run starts, so it remains true even if the user cancels.
    m_main.State[m_scan].RecoveredAny = true;
    // On the heap because the window may stay open after this function has returned.
    auto *progress = new TRecoveryProgressDialog(m_main.Settings(), m_main.Questions(), window());
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->setWindowModality(Qt::ApplicationModal);
    const bool ok = m_main.DoRealRecovery(m_scan == scanFileSystem, chosen, *progress);
    if (!progress->isVisible())
        progress->deleteLater(); // the auto-pilot closed it; otherwise OK closes it
    m_model->Reload();           // sizes may have been settled
    return ok;
}

// Only sets the marks; the recovery itself starts with a separate call to Recover.
void TResultsPage::RecoverAll()
{
    {
        TWaitWindow wait(window(), LangStr("Loading file list... Please wait...", "strLoadingFileList"));
        // SelectAll marks visible rows only, so the filter must go first. The model is told
        // directly because clearing an edit field that is already empty sends no textChanged.
        m_model->SetFilter(QString());
        m_filter->clear();
        m_model->SelectAll();
    }
}

void TResultsPage::OpenViewer()
{
    TBaseElement *e = Current();
    if (!e)
        return;
    // A negative size means unknown. The format's default takes its place before the viewer opens,
    // for example 100 KB becomes 102400 bytes, and it stays on the element afterwards. Without a
    // matching format the size remains negative.
    if (m_scan == scanClusters && e->Size() < 0) {
        if (const TFormat *f = m_main.Formats().FindBySignatureId(e->SignatureId()))
            e->SetSize(qint64(f->DefaultSizeKb) * 1024);
    }
    if (!FileOpenViewer(&e->Record(), 1))
        QMessageBox::warning(this, LangStr("Error", "strError"), undellib::LastError());
}

void TResultsPage::ShowInformation()
{
    if (TBaseElement *e = Current()) {
        TFilePropertiesDialog dialog(*e, m_main.Formats(), this);
        dialog.exec();
    }
}

// Works on the check marks, not on the highlighted rows, and includes marked rows hidden by the
// filter. Cancel is the default button, so pressing Enter changes nothing.
void TResultsPage::ResetSize()
{
    if (QMessageBox::question(
            this, LangStr("Confirmation", "strConfirmation"),
            LangStr("Do you really want to reset the size of all selected files to 'Unknown'? During "
                    "the recovery process you'll be asked to enter a new size for each file.",
                    "strResetSizeConfirmation"),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
        != QMessageBox::Ok)
        return;
    for (TBaseElement *e : m_model->Checked())
        e->SetSize(-1);
    m_model->Reload();
}

void TResultsPage::SortMenu(QMenu &menu)
{
    QMenu *sortBy = menu.addMenu(LangStr("&Sort by", "strSortBy"));
    const bool fs = m_scan == scanFileSystem;
    // The position of a name is the column number handed to SortBy, so each list must keep the
    // model's column order: Type is 4 for the file system list but 2 for the cluster list.
    const QStringList names =
        fs ? QStringList{LangStr("&Name", "strSortName"),       LangStr("&Condition", "strSortCondition"),
                         LangStr("C&reated", "strSortCreated"), LangStr("&Size", "strSortSize"),
                         LangStr("&Type", "strSortType"),       LangStr("&Path", "strSortPath")}
           : QStringList{LangStr("&Name", "strSortName"), LangStr("&Condition", "strSortCondition"),
                         LangStr("&Type", "strSortType"), LangStr("&Size", "strSortSize")};
    for (int c = 0; c < names.size(); ++c) {
        // The column is captured by value because the action fires after the loop has ended.
        // Unlike a header click, SortBy leaves the direction alone, even on the current column.
        QAction *a = sortBy->addAction(names[c], this, [this, c] {
            TWaitWindow wait(window(),
                             LangStr("Sorting file list... Please wait...", "strSortingFileListPleaseWait"));
            m_model->SortBy(c);
            StoreSort();
        });
        a->setCheckable(true);
        a->setChecked(c == m_model->SortColumn());
    }
    QAction *az = menu.addAction(LangStr("Sort Order &A..Z", "strSortAZ"), this, [this] {
        m_model->SetOrder(true);
        StoreSort();
    });
    QAction *za = menu.addAction(LangStr("Sort Order &Z..A", "strSortZA"), this, [this] {
        m_model->SetOrder(false);
        StoreSort();
    });
    // The two entries act as a pair without an action group: the menu is built anew each time it
    // opens, and just the one matching the current direction is checked.
    az->setCheckable(true);
    za->setCheckable(true);
    (m_model->SortAZ() ? az : za)->setChecked(true);
}

void TResultsPage::ContextMenu(const QPoint &pos)
{
    // The menu can live on the stack because exec returns only once it has closed.
    QMenu menu(this);
    QAction *recover = menu.addAction(LangStr("&Recover...", "strRecoverMenu"), this, &TResultsPage::Recover);
    recover->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    recover->setEnabled(m_recover->isEnabled());
    QAction *preview =
        menu.addAction(LangStr("Pre&view...", "strPreviewMenu"), this, &TResultsPage::OpenViewer);
    preview->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    preview->setEnabled(m_open->isEnabled());
    menu.setDefaultAction(preview);
    QAction *info = menu.addAction(LangStr("&Information...", "strInformationMenu"), this,
                                   &TResultsPage::ShowInformation);
    info->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
    info->setEnabled(m_info->isEnabled());
    if (m_scan == scanClusters)
        menu.addAction(LangStr("Rese&t Size...", "strResetSize"), this, &TResultsPage::ResetSize);
    menu.addSeparator();
    // The entry toggles the button rather than the panel, so the button's own handler does the
    // work and the two stay in step.
    QAction *image =
        menu.addAction(LangStr("Image &Preview", "strImagePreview"), m_imagePreview, &QPushButton::toggle);
    image->setCheckable(true);
    image->setChecked(m_imagePreview->isChecked());
    SortMenu(menu);
    menu.addSeparator();
    menu.addAction(LangStr("Select &all", "strSelectAll"), m_model, &TResultsModel::SelectAll)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    menu.addAction(LangStr("Inv&ert Selection", "strInvertSelection"), m_model,
                   &TResultsModel::InvertSelection);
    // The position arrives in viewport coordinates; mapping it from the view itself would shift
    // the menu by the height of the header.
    menu.exec(m_view->viewport()->mapToGlobal(pos));
}
