/*
 * Shows the drives held by TRecoveryMain as a list and keeps its current drive in step with the
 * selected row. Rescan, opening an image and opening through UDisks2 all end in LoadDrivesList;
 * the list is rebuilt by Refill when DrivesListChanged arrives. Code that adds a drive leaves its
 * path in m_wantPath before that rescan, and Refill uses it once to select the new row. Each row
 * stores its index into Drives(), which Chosen turns back into a drive.
 */
#include "recovery/gui/DrivesPage.h"

#include "recovery/DeviceAccess.h"
#include "recovery/RecoveryMain.h"
#include "recovery/UDisksOpener.h"
#include "recovery/UndelLib.h"
#include "recovery/gui/ColumnWidths.h"
#include "recovery/gui/DrivePropertiesDialog.h"
#include "recovery/gui/SizeText.h"

#include "common/Language.h"
#include "recovery/MessageFormat.h"
#include "recovery/gui/WizardIcons.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <unistd.h>

namespace {

QString driveType(const TRecoveryDrive &d)
{
    // The image test comes first, so an image is called "Disk image" whatever its Removable flag
    // says.
    const QString kind = d.IsImage()          ? LangStr("Disk image", "strDriveImage")
                         : d.Record.Removable ? LangStr("Removable", "strDriveRemovable")
                                              : LangStr("Local disk", "strDriveFixed");
    const QString fs = d.Ready() ? d.FileSystem() : QString(); // nothing is known of a drive not read
    return fs.isEmpty() ? kind : kind + QStringLiteral(" (") + fs + QLatin1Char(')');
}

// A device listed but not readable by this user is no empty drive: say so.
QString driveStatus(const TRecoveryDrive &d)
{
    // The right is looked up just for devices that are not ready. A device without a missing right
    // falls through to its own status text, as does an image.
    if (!d.Ready() && !d.IsImage() && !MissingReadRight(d.Path()).isEmpty())
        return LangStr("No access", "strDriveNoAccess");
    return d.StatusText();
}

} // namespace

TDrivesPage::TDrivesPage(TRecoveryMain &main, QWidget *parent)
    : TWizardPage(LangStr("Step 1 of 9: Select drive letter", "strDriveSelectTitle"), parent)
    , m_main(main)
{
    auto *label = new QLabel(LangStr(
        "Select the drive letter of your card reader, digital device or hard drive:", "strDriveSelectLabel"));
    label->setWordWrap(true);
    Body()->addWidget(label);
    m_list = new QTreeWidget;
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderLabels({LangStr("Drive", "strColumnDrive"), LangStr("Type", "strColumnType"),
                             LangStr("Total Space", "strColumnTotalSpace"), LangStr("S/N", "strColumnSN"),
                             LangStr("Status", "strColumnStatus")});
    // The drive column takes the spare width. Stretching of the last section is switched off, or
    // Status would compete with it for that space.
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setStretchLastSection(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_widths = new TColumnWidths(m_list->header());
    label->setBuddy(m_list);
    Body()->addWidget(m_list, 1);
    auto *buttons = new QHBoxLayout;
    auto *open = new QPushButton(WizardIcons::Themed("document-open", "open"),
                                 LangStr("Open image...", "strOpenImage"));
    auto *rescan =
        new QPushButton(WizardIcons::Themed("view-refresh", "refresh"), LangStr("Rescan", "strRescan"));
    auto *props = new QPushButton(LangStr("Properties...", "strProperties"));
    buttons->addWidget(open);
    buttons->addWidget(rescan);
    buttons->addStretch();
    buttons->addWidget(props);
    Body()->addLayout(buttons);

    connect(open, &QPushButton::clicked, this, &TDrivesPage::OpenImage);
    connect(rescan, &QPushButton::clicked, this, [this] { m_main.LoadDrivesList(); });
    connect(props, &QPushButton::clicked, this, &TDrivesPage::ShowProperties);
    // The drive is handed to TRecoveryMain before ChoiceChanged goes out, so a listener that asks
    // for the current drive gets the new one.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        m_main.SelectDrive(Chosen());
        emit ChoiceChanged();
    });
    connect(m_list, &QTreeWidget::itemActivated, this, [this] { emit Activated(); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The menu lives just while exec runs, so its shortcuts mainly show the keys. The page's
        // own F5 and Alt+Enter actions, added below, serve while the menu is closed.
        QMenu menu(this);
        QAction *select = menu.addAction(LangStr("Select", "strSelect"), this, &TDrivesPage::Activated);
        select->setShortcut(Qt::Key_Return);
        menu.setDefaultAction(select);
        menu.addAction(LangStr("Rescan", "strRescan"), this, [this] { m_main.LoadDrivesList(); })
            ->setShortcut(Qt::Key_F5);
        menu.addAction(LangStr("Properties...", "strProperties"), this, &TDrivesPage::ShowProperties)
            ->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
        // Select needs a row. Properties can stay enabled because ShowProperties returns at once
        // when nothing is chosen.
        select->setEnabled(Chosen() != nullptr);
        // For a scrolling view the requested position is relative to the viewport, not to the
        // widget with its header, so the viewport has to map it.
        menu.exec(m_list->viewport()->mapToGlobal(pos));
    });
    auto *f5 = new QAction(this);
    f5->setShortcut(Qt::Key_F5);
    connect(f5, &QAction::triggered, this, [this] { m_main.LoadDrivesList(); });
    addAction(f5);
    auto *altEnter = new QAction(this);
    altEnter->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
    connect(altEnter, &QAction::triggered, this, &TDrivesPage::ShowProperties);
    addAction(altEnter);
    connect(&m_main, &TRecoveryMain::DrivesListChanged, this, &TDrivesPage::Refill);
    // The first fill is done by hand, for drives loaded before this page was connected to the
    // signal.
    Refill();
}

// Turns the selected row into its drive through the index Refill stored in column 0. Gives null
// when no row is selected.
TRecoveryDrivePtr TDrivesPage::Chosen() const
{
    const QList<QTreeWidgetItem *> items = m_list->selectedItems();
    if (items.isEmpty())
        return nullptr;
    const int i = items.first()->data(0, Qt::UserRole).toInt();
    const auto &drives = m_main.Drives();
    // The rows may be older than the drive list. With 3 drives left, a stored index of 3 or more
    // gives null instead of reading past the end.
    return i >= 0 && i < int(drives.size()) ? drives[size_t(i)] : nullptr;
}

// Rebuilds the rows and selects the drive asked for in m_wantPath, or else the one that was
// current before. A drive is identified by path and offset, because several entries can share one
// path.
void TDrivesPage::Refill()
{
    const TRecoveryDrivePtr current = m_main.CurrentDrive();
    QString keep = m_wantPath;
    if (keep.isEmpty() && current)
        keep = current->Path() + QLatin1Char('@') + QString::number(current->Record.Offset);
    // The wish holds for a single refill; kept longer, it would override the user's later choices.
    m_wantPath.clear();
    // Clearing and selecting would otherwise fire itemSelectionChanged halfway through, and its
    // handler would choose no drive while the list is still being built.
    const QSignalBlocker block(m_list);
    m_list->clear();
    const auto &drives = m_main.Drives();
    QTreeWidgetItem *select = nullptr;
    for (size_t i = 0; i < drives.size(); ++i) {
        const TRecoveryDrive &d = *drives[i];
        auto *item =
            new QTreeWidgetItem(m_list, {d.DriveText(), driveType(d), SizeWithUnit(d.Record.TotalSize),
                                         d.Ready() ? d.SerialText() : QString(), driveStatus(d)});
        // The index is valid for this state of Drives(), so rows and list must keep the same
        // order; sorting the rows is harmless because the index travels with the item.
        item->setData(0, Qt::UserRole, int(i));
        item->setIcon(0, d.IsImage() ? WizardIcons::Themed("media-optical", "disk-image")
                         : d.Record.Removable
                             ? WizardIcons::Themed("drive-removable-media", "drive-removable")
                             : WizardIcons::Themed("drive-harddisk", "drive-harddisk"));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        const QString id = d.Path() + QLatin1Char('@') + QString::number(d.Record.Offset);
        // "@*" stands for any offset. With keep "/dev/sdb@*" the prefix is "/dev/sdb@", which fits
        // "/dev/sdb@0" and "/dev/sdb@1048576" but not "/dev/sdb1@0". The first fit wins, since
        // select is then no longer null.
        if (!select && (id == keep || (keep.endsWith(QLatin1String("@*")) && id.startsWith(keep.chopped(1)))))
            select = item;
    }
    m_widths->Fit([this] {
        // Column 0 is left out because it stretches by itself.
        for (int c = 1; c < m_list->columnCount(); ++c)
            m_list->resizeColumnToContents(c);
    });
    if (select)
        select->setSelected(true);
    // The chosen drive follows the list: a drive that went away is no longer chosen.
    m_main.SelectDrive(Chosen());
    // The list's signals are still blocked here, so the page has to announce the choice itself,
    // even when the same drive stays chosen.
    emit ChoiceChanged();
}

// Registers the image with the engine first and rescans afterwards, so that the rescan can list
// it. On failure neither m_wantPath nor the list is touched.
bool TDrivesPage::AddImage(const QString &file, QString *error)
{
    const QString path = QFileInfo(file).absoluteFilePath();
    const std::wstring w = path.toStdWString();
    if (!QFileInfo(path).isFile() || !DriveAddImage(w.c_str())) {
        // The engine's last error belongs to this attempt only if DriveAddImage was reached, that
        // is, if the path was a regular file.
        if (error)
            *error = QFileInfo(path).isFile() ? undellib::LastError() : LangStr("not a file", "strNotAFile");
        return false;
    }
    // Symbolic links are resolved here, and the result must equal the drive's Path() for Refill to
    // find it. It has to be set before the rescan.
    m_wantPath = QFileInfo(path).canonicalFilePath() + QStringLiteral("@*");
    m_main.LoadDrivesList();
    return true;
}

void TDrivesPage::OpenImage()
{
    const QString file = QFileDialog::getOpenFileName(
        this, LangStr("Open image...", "strOpenImage"), QString(),
        LangStr("Disk images (*.img *.dd *.raw *.bin *.iso);;All files (*)", "strImageFilter"));
    // An empty name means the file dialog was cancelled.
    if (file.isEmpty())
        return;
    QString why;
    if (!AddImage(file, &why))
        QMessageBox::critical(
            this, LangStr("Error", "strError"),
            FormatMessage(LangStr("Can't open the disk image %s: %s", "strCantOpenImage"), {file, why}));
}

// Gets a descriptor for the device, registers it with the engine under the device's name, then
// rescans. The descriptor is owned here and is closed whether or not the engine took the drive.
bool TDrivesPage::OpenThroughUDisks(const QString &device, QString *error)
{
    const int fd = TUDisksOpener::OpenForBackup(device, error);
    if (fd < 0)
        return false;
    const std::wstring w = device.toStdWString();
    const bool added = DriveAddDescriptor(fd, w.c_str()) != 0;
    ::close(fd);
    if (!added) {
        if (error)
            *error = undellib::LastError();
        return false;
    }
    m_wantPath = device + QStringLiteral("@*");
    m_main.LoadDrivesList();
    const TRecoveryDrivePtr now = Chosen();
    // Registering alone is not success: after the rescan the selected row must be this device and
    // must be ready. This relies on Refill having run inside LoadDrivesList.
    return now && now->Path() == device && now->Ready();
}

// Lets everything pass that needs no extra right: no choice, an image, or a drive already read.
// Otherwise the user is asked, and just a successful opening through UDisks2 gives true.
bool TDrivesPage::EnsureReadable()
{
    const TRecoveryDrivePtr drive = Chosen();
    if (!drive || drive->IsImage() || drive->Ready())
        return true;
    const QString device = drive->Path();
    const QString missing = MissingReadRight(device);
    if (missing.isEmpty())
        return true; // readable, only without a medium: the scan says so
    const QString caption = LangStr("Drive access", "strDriveAccessCaption");
    QMessageBox offer(
        QMessageBox::Question, caption,
        missing + QStringLiteral("\n\n")
            + LangStr("The system's disk service (UDisks2) can open the device read-only for you; it "
                      "may ask for your password first. Open it that way?",
                      "strUDisksOffer"),
        QMessageBox::NoButton, this);
    QPushButton *open =
        offer.addButton(LangStr("&Open with UDisks2", "strUDisksOpen"), QMessageBox::AcceptRole);
    offer.addButton(QMessageBox::Cancel);
    offer.setDefaultButton(open);
    offer.exec();
    // Closing the box or pressing Escape does not count as the open button either, so both end
    // like Cancel.
    if (offer.clickedButton() != open)
        return false;
    QString why;
    if (OpenThroughUDisks(device, &why))
        return true;
    // Both texts are shown: the right that is missing and why UDisks2 could not help.
    QMessageBox::warning(this, caption, missing + QStringLiteral("\n\n") + why);
    return false;
}

void TDrivesPage::ShowProperties()
{
    const TRecoveryDrivePtr d = Chosen();
    if (!d)
        return;
    TDrivePropertiesDialog dialog(d->Index(), this);
    dialog.exec();
}
