/*
 * Shows one drive's engine record as read-only text on three tabs: general data, geometry and
 * file-system capabilities. The constructor looks the record up by index, turns its fields into
 * label and value pairs, and has formPage() lay out each set of pairs as a tab. The dialog keeps
 * no pointer to the record, so what it shows is a snapshot that a later rescan does not update.
 */
#include "recovery/gui/DrivePropertiesDialog.h"

#include "recovery/RecoveryDrive.h"
#include "recovery/gui/SizeText.h"

#include "common/Language.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The page is created without a parent because addTab() hands it to the tab widget, which then
// owns it. Its layout is a QFormLayout in every case, which the constructor relies on when it adds
// a row later.
QWidget *formPage(const QList<QPair<QString, QString>> &rows)
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    for (const auto &[label, value] : rows) {
        auto *v = new QLabel(value);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, v);
    }
    return page;
}

} // namespace

TDrivePropertiesDialog::TDrivePropertiesDialog(int driveIndex, QWidget *parent)
    : QDialog(parent)
{
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget;
    layout->addWidget(m_tabs);
    // The button row is set up before the record is looked up, so the dialog can still be closed
    // with Ok when the early return below is taken.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    const TDriveRecord *rec = DriveGetInformation(driveIndex);
    // An index out of range gives NULL. The dialog then gets a single tab with the "No media"
    // status, and nothing further down may run, as it all reads the record.
    if (!rec) {
        setWindowTitle(LangStr("Drive Properties", "strDriveProperties"));
        m_tabs->addTab(formPage({{LangStr("Status:", "strStatus"), LangStr("No media", "strNoMedia")}}),
                       LangStr("General", "strGeneral"));
        return;
    }
    const TRecoveryDrive d(*rec);
    setWindowTitle(d.DriveText() + QStringLiteral(": ") + LangStr("Drive Properties", "strDriveProperties"));
    const QString yes = LangStr("Yes", "strYes"), no = LangStr("No", "strNo");
    // This must stay the first tab, because the mount point is added to widget(0) below. The OEM
    // id is passed with its length of 8, since it has no terminating NUL when all 8 bytes are
    // used.
    m_tabs->addTab(
        formPage({
            {LangStr("Drive:", "strDrive"),
             d.DriveText() + QStringLiteral("  (") + QString::number(d.Index()) + QLatin1Char(')')},
            {LangStr("File System:", "strFileSystem"), d.FileSystem()},
            {LangStr("Status:", "strStatus"),
             rec->MediaState != 0 ? LangStr("Ready", "strReady") : LangStr("No media", "strNoMedia")},
            {LangStr("Volume:", "strVolume"), d.Label()},
            {LangStr("OEM Id:", "strOemId"), FixedText(rec->OemId, 8)},
            {LangStr("S/N:", "strSerial"), d.SerialText()},
            {LangStr("Total Space:", "strTotalSpace"), SizeWithBytes(rec->TotalSize)},
            {LangStr("Free Space:", "strFreeSpace"), SizeWithBytes(rec->FreeSize)},
        }),
        LangStr("General", "strGeneral"));
    // The row appears only for a mounted drive. The cast is unchecked and holds because formPage()
    // built this tab.
    if (!d.MountPoint().isEmpty())
        static_cast<QFormLayout *>(m_tabs->widget(0)->layout())
            ->addRow(LangStr("Mounted on:", "strMountedOn"), new QLabel(d.MountPoint()));
    // An offset of 0, which a whole device or image has, is shown as "Unknown" instead of a
    // number.
    m_tabs->addTab(
        formPage({
            {LangStr("Offset from Physical:", "strOffsetFromPhysical"),
             rec->Offset > 0 ? ThousandsText(rec->Offset) : LangStr("Unknown", "strUnknown")},
            {LangStr("Sectors Per Cluster:", "strSectorsPerCluster"),
             QString::number(rec->SectorsPerCluster)},
            {LangStr("Bytes Per Sector:", "strBytesPerSector"), QString::number(rec->BytesPerSector)},
            {LangStr("Bytes Per Cluster:", "strBytesPerCluster"), QString::number(rec->BytesPerCluster)},
        }),
        LangStr("Information", "strInformation"));
    // The third member is a bit position, not a mask: 18 stands for 1 << 18 = 0x00040000, which is
    // FS_NAMED_STREAMS. The order of the entries is the order of the rows on the tab.
    const struct
    {
        const char *label;
        const char *key;
        int bit;
    } caps[] = {
        {"Named streams:", "strCapNamedStreams", 18},
        {"Read only:", "strCapReadOnly", 19},
        {"Object Identifiers:", "strCapObjectIds", 16},
        {"Reparse Points:", "strCapReparsePoints", 7},
        {"Sparse Files:", "strCapSparseFiles", 6},
        {"Disk Quotas:", "strCapDiskQuotas", 5},
        {"Preserves the case of file names:", "strCapCasePreserved", 1},
        {"Case-sensitive file names:", "strCapCaseSensitive", 0},
        {"File-based compression:", "strCapCompression", 4},
        {"Encrypted File System (EFS):", "strCapEncryption", 17},
        {"Preserves and enforces ACLs:", "strCapAcls", 3},
        {"Unicode in file names as they appear on disk:", "strCapUnicode", 2},
        {"Compressed volume:", "strCapCompressedVolume", 15},
    };
    QList<QPair<QString, QString>> rows;
    // Shifting brings the wanted bit down to bit 0. With flags 0x00040002, bits 18 and 1 give
    // "Yes" and bit 19 gives "No".
    for (const auto &c : caps)
        rows.append({LangStr(QString::fromLatin1(c.label), QString::fromLatin1(c.key)),
                     (rec->FileSystemFlags >> c.bit) & 1 ? yes : no});
    m_tabs->addTab(formPage(rows), LangStr("Capabilities", "strCapabilities"));
}
