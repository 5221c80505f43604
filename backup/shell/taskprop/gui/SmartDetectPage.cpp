/*
 * Lets the user describe a disk by mount point, volume label and serial number, by hand or by
 * copying a row from the list of volumes. The first call of Shown starts a reading and a watch on
 * the mount table; each noticed change starts m_delay, whose timeout calls ReadDrives again.
 * ReadDrives collects the rows on a worker thread and hands them to ShowRows on the GUI thread, so
 * widgets are touched only there. ApplyState enables the controls from the "use" box and the
 * list's selection.
 */
#include "backup/shell/taskprop/gui/SmartDetectPage.h"

#include "common/Language.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <fcntl.h>
#include <unistd.h>

TSmartDetectPage::TSmartDetectPage(QWidget *parent)
    : TTaskPropPage(
        LangStr(QStringLiteral("Media SmartDetect"), QStringLiteral("strTaskPropAutorunMediaSmartDetect")),
        parent)
{
    m_use = Named(new QCheckBox(tr("SmartDetect: Run the Task when the following disk is detected:"), this),
                  "smartDetectUse");
    Body()->addWidget(m_use);
    m_fields = new QWidget(this);
    auto *form = new QFormLayout(m_fields);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setContentsMargins(20, 0, 0, 0);
    m_letter = Named(new QLineEdit(m_fields), "smartDrive");
    m_label = Named(new QLineEdit(m_fields), "smartLabel");
    m_serial = Named(new QLineEdit(m_fields), "smartSerial");
    form->addRow(tr("Drive (mount point):"), m_letter);
    form->addRow(tr("Volume label:"), m_label);
    form->addRow(tr("Serial number:"), m_serial);
    Body()->addWidget(m_fields);
    m_drives = Named(new QTreeWidget(this), "driveList");
    m_drives->setHeaderLabels({tr("Disk"), tr("Type"), tr("Size"), tr("S/N"), tr("Status")});
    m_drives->setRootIsDecorated(false);
    m_drives->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_drives->header()->setStretchLastSection(false);
    for (int c = 1; c < 5; ++c)
        m_drives->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    Body()->addWidget(m_drives, 1);
    auto *row = new QHBoxLayout;
    m_add = Named(new QPushButton(tr("Add to SmartDetect"), this), "smartAdd");
    m_test = Named(new QPushButton(tr("Test SmartDetect..."), this), "smartTest");
    m_skip = Named(new QCheckBox(tr("Skip Task if this disk is not present"), this), "smartSkip");
    row->addWidget(m_add);
    row->addWidget(m_test);
    row->addStretch(1);
    Body()->addLayout(row);
    Body()->addWidget(m_skip);
    BindCheck(m_use, TASK_FIELD(SmartDetectUse));
    BindText(m_letter, TASK_FIELD(SmartDetectDriveLetter));
    BindText(m_label, TASK_FIELD(SmartDetectVolumeInfo));
    BindText(m_serial, TASK_FIELD(SmartDetectSerialNumber));
    BindCheck(m_skip, TASK_FIELD(SmartDetectNoMediaNoRun));
    Governs(m_use);
    // The selection is not a bound field, yet ApplyState needs it for the Add button, so a change
    // of it is announced as a change of state.
    connect(m_drives, &QTreeWidget::itemSelectionChanged, this, &TSmartDetectPage::StateChanged);
    connect(m_add, &QPushButton::clicked, this, &TSmartDetectPage::AddSelected);
    connect(m_drives, &QTreeWidget::itemDoubleClicked, this, &TSmartDetectPage::AddSelected);
    connect(m_test, &QPushButton::clicked, this, [this] {
        // Compares the fields with the rows now in the list, without a new reading. An empty field
        // matches anything, and the filled ones must all match the same row exactly, case
        // included. With drive "/mnt/usb" and the other two empty, a row mounted there is found
        // whatever its label; with all three empty, any row will do.
        const QString want = m_letter->text();
        bool found = false;
        for (int i = 0; i < m_drives->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *it = m_drives->topLevelItem(i);
            const bool letterOk = want.isEmpty() || it->data(0, Qt::UserRole).toString() == want;
            const bool labelOk =
                m_label->text().isEmpty() || it->data(0, Qt::UserRole + 1).toString() == m_label->text();
            const bool serialOk = m_serial->text().isEmpty() || it->text(3) == m_serial->text();
            found = found || (letterOk && labelOk && serialOk);
        }
        QMessageBox::information(this,
                                 LangStr(QStringLiteral("Information"), QStringLiteral("strInformation")),
                                 found ? tr("The disk is present: the Task would start when it is detected.")
                                       : tr("The disk is not present now."));
    });
    m_delay = new QTimer(this);
    // Single shot, so a burst of mount changes within the second ends in one reading.
    m_delay->setSingleShot(true);
    m_delay->setInterval(1000);
    connect(m_delay, &QTimer::timeout, this, &TSmartDetectPage::ReadDrives);
}

TSmartDetectPage::~TSmartDetectPage()
{
    // A QThread must not be destroyed while it runs, so closing the page waits for a reading in
    // progress to end.
    if (m_reader) {
        m_reader->wait();
        delete m_reader;
    }
    if (m_mountFd >= 0)
        ::close(m_mountFd);
}

void TSmartDetectPage::Shown()
{
    if (m_read)
        return;
    // Set before the work starts, so later calls neither read again nor open a second watch; from
    // here on the mount watch causes the refreshes.
    m_read = true;
    ReadDrives();
    WatchMounts();
}

void TSmartDetectPage::WatchMounts()
{
    // The kernel marks the mount table "exceptional" (POLLPRI) when a volume comes or goes.
    m_mountFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    // Without the mount table the page still works, but the list stays as first read.
    if (m_mountFd < 0)
        return;
    m_mountWatch = new QSocketNotifier(m_mountFd, QSocketNotifier::Exception, this);
    connect(m_mountWatch, &QSocketNotifier::activated, this, [this] {
        char buf[4096];
        ::lseek(m_mountFd, 0, SEEK_SET);
        // Reads from the start to the end and drops the text; the rows come from ReadDrives, not
        // from here.
        while (::read(m_mountFd, buf, sizeof buf) > 0) {
        }
        if (!m_delay->isActive()) // a change while the delay runs does not prolong it
            m_delay->start();
    });
}

void TSmartDetectPage::ReadDrives()
{
    // Only one reader exists at a time. A request that comes during a reading is put off by
    // restarting the timer, not lost, and is tried again until the thread has finished.
    if (m_reader && !m_reader->isFinished()) {
        m_delay->start(); // still reading: look again shortly
        return;
    }
    // The previous thread has finished, or the pointer is still null on the first call, which
    // delete accepts.
    delete m_reader;
    // Shared by the worker and the handler below, so the list outlives whichever lets go first.
    // The worker fills it before the thread finishes and the GUI reads it only afterwards, so no
    // lock is needed.
    auto rows = std::make_shared<QList<TDriveRow>>();
    m_reader = QThread::create([rows] { *rows = TDriveRows::Read(); });
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Having this page as the context object makes the handler run in the page's thread, and drops
    // the connection if the page is destroyed.
    connect(m_reader, &QThread::finished, this, [this, rows] {
        QApplication::restoreOverrideCursor();
        ShowRows(*rows);
    });
    m_reader->start();
}

void TSmartDetectPage::ShowRows(const QList<TDriveRow> &rows)
{
    // Clearing also loses the selection, so after each refresh the Add button has to be worked out
    // again; the signal at the end announces that.
    m_drives->clear();
    for (const TDriveRow &r : rows) {
        auto *item = new QTreeWidgetItem(m_drives, {r.Disk, r.Type, r.Size, r.Serial, r.Status});
        // Mount point and label are kept as hidden data on column 0, where AddSelected and the
        // test look for them; the serial number is read back from the text of column 3.
        item->setData(0, Qt::UserRole, r.MountPoint);
        item->setData(0, Qt::UserRole + 1, r.Label);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    emit StateChanged();
}

void TSmartDetectPage::AddSelected()
{
    const QTreeWidgetItem *item = m_drives->currentItem();
    // A double click gets here without passing the Add button, so the button's conditions are
    // checked again.
    if (!m_use->isChecked() || !item || !item->isSelected())
        return;
    // All three fields are overwritten, also with empty values, which then match any disk in the
    // test.
    m_letter->setText(item->data(0, Qt::UserRole).toString());
    m_label->setText(item->data(0, Qt::UserRole + 1).toString());
    m_serial->setText(item->text(3));
}

void TSmartDetectPage::ApplyState(const TPropState &)
{
    const bool on = m_use->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{m_fields, m_drives, m_test, m_skip})
        w->setEnabled(on);
    const QTreeWidgetItem *item = m_drives->currentItem();
    m_add->setEnabled(on && item && item->isSelected());
}
