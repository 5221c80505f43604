/*
 * Runs the task's filters over its source folders and lists the files they let through, with
 * running totals. A timer starts Scan after the window is built; Scan walks the folders through
 * the recursive ScanFolder, which turns directory entries into TFilterEntry values for the filters
 * to judge. The work runs on the GUI thread, with processEvents calls in between so that the
 * window repaints and takes clicks. Closing the window sets m_stop, which the loops test to end
 * the scan early.
 */
#include "backup/shell/taskprop/gui/FiltersTestForm.h"

#include "backup/tasks/Task.h"
#include "backup/tasks/TaskVariables.h"
#include "common/DateTimeUtils.h"
#include "platform/FileAttributes.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

TFilterEntry EntryOf(const QFileInfo &info)
{
    TFilterEntry e;
    e.Name = info.fileName();
    e.IsDirectory = info.isDir();
    uint32_t attrs = 0;
    platform::fileAttributes(info.filePath(), attrs);
    e.Attributes = attrs;
    if (e.IsDirectory)
        e.Attributes |= TFilterEntry::Directory;
    e.LastWriteTime = info.lastModified().toMSecsSinceEpoch();
    e.LastAccessTime = info.lastRead().toMSecsSinceEpoch();
    const QDateTime birth = info.birthTime();
    // Not every file system records a creation time; the last write time stands in for it.
    e.CreationTime = birth.isValid() ? birth.toMSecsSinceEpoch() : e.LastWriteTime;
    const uint64_t size = e.IsDirectory ? 0 : uint64_t(info.size());
    // The entry holds the size as two 32-bit halves: 5368709120 bytes (5 GiB) gives SizeHigh 1 and
    // SizeLow 1073741824.
    e.SizeHigh = uint32_t(size >> 32);
    e.SizeLow = uint32_t(size);
    return e;
}

QString DateText(const QFileInfo &info)
{
    // Two-second precision, as the file times are compared.
    QDateTime t = info.lastModified();
    // For 12:00:05.700 one second is taken off to reach an even one, then the 700 ms, giving
    // 12:00:04.000. Both offsets are read from t before the assignment.
    t = t.addSecs(-(t.time().second() % 2)).addMSecs(-t.time().msec());
    return QLocale().toString(t, QLocale::ShortFormat);
}

} // namespace

TFiltersTestForm::TFiltersTestForm(TTask &task, QWidget *parent)
    : QDialog(parent)
    , m_task(task)
{
    setObjectName(QStringLiteral("FiltersTestForm"));
    setWindowTitle(tr("Task Filters Test Output"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(tr("List of files and folders matching the current File Filters settings:"), this));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->setHeaderLabels({tr("Name"), tr("Size"), tr("Type"), tr("Date Modified")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setStretchLastSection(false);
    for (int c = 1; c < 4; ++c)
        m_list->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    layout->addWidget(m_list, 1);
    m_current = new QLabel(this);
    m_current->setTextFormat(Qt::PlainText);
    m_current->setMinimumWidth(100);
    // Ignoring the width hint keeps a long path from widening the window.
    m_current->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_current);
    auto *bottom = new QHBoxLayout;
    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("totals"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    auto *close = new QPushButton(tr("&Close"), this);
    bottom->addWidget(m_totals, 1);
    bottom->addWidget(m_status);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    ShowTotals();
    // The delay lets the constructor return and gives the caller time to show the window before
    // the scan occupies the thread.
    QTimer::singleShot(300, this, &TFiltersTestForm::Scan);
    resize(860, 520);
}

void TFiltersTestForm::done(int result)
{
    // QDialog routes accept, reject and the window's close button through done. During a scan this
    // runs inside a processEvents call of ScanFolder, so the flag is what ends the loops once
    // control returns to them.
    m_stop = true;
    QDialog::done(result);
}

void TFiltersTestForm::ShowTotals()
{
    m_totals->setText(tr("Files: %1; Folders: %2; Size: %3 bytes.")
                          .arg(QLocale().toString(m_files), QLocale().toString(m_folders),
                               QLocale().toString(qulonglong(m_bytes))));
}

void TFiltersTestForm::Scan()
{
    m_files = m_folders = 0;
    m_bytes = 0;
    m_stop = false;
    m_list->clear();
    m_status->setText(tr("Working"));
    const bool keepsCopies = m_task.VersionsKeepType == vkSameFolder || m_task.VersionsKeepType == vkArcFolder
                             || m_task.DeleteKind == adkMoveSameFolder
                             || m_task.DeleteKind == adkMoveArcFolder;
    m_skipCopies = m_task.TaskAction == taSynchronize || (m_task.TaskAction == taBackup && keepsCopies);
    QPointer<TFiltersTestForm> alive(this);
    for (int i = 0; i < m_task.SourceFolderCount() && alive && !m_stop; ++i)
        ScanFolder(m_task.SourceFolderPath(i), m_task.SourceIncludeSubfolders(i), false);
    // A synchronization also lists the destination. It borrows the subfolder setting of source 0,
    // hence the test for at least one source; the last argument only selects another icon.
    if (alive && !m_stop && m_task.TaskAction == taSynchronize && m_task.SourceFolderCount() > 0)
        ScanFolder(m_task.DestFolder(-1), m_task.SourceIncludeSubfolders(0), true);
    if (alive && !m_stop) {
        m_status->setText(tr("Done"));
        m_current->clear();
    }
}

void TFiltersTestForm::ScanFolder(const QString &folder, bool subfolders, bool destination)
{
    QPointer<TFiltersTestForm> alive(this);
    const QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    const QIcon icon = style()->standardIcon(destination ? QStyle::SP_DriveHDIcon : QStyle::SP_FileIcon);
    const QString indexName = m_task.ID + QStringLiteral(".idx");
    static const QMimeDatabase mimes;
    bool any = false;
    for (const QFileInfo &info : files) {
        // The processEvents call of the previous pass may have led to the window being destroyed.
        // As m_stop is a member, alive has to be tested first.
        if (!alive || m_stop)
            return;
        m_current->setText(info.filePath());
        if (m_task.Filters.IsIncluded(folder, EntryOf(info), indexName, m_skipCopies)) {
            // MatchExtension takes the type from the file name, so the content is not read for it.
            auto *item = new QTreeWidgetItem(
                m_list,
                {info.filePath(), QLocale().toString(qulonglong(info.size())),
                 mimes.mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment(), DateText(info)});
            item->setIcon(0, icon);
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            ++m_files;
            m_bytes += uint64_t(info.size());
            any = true;
            ShowTotals();
        }
        QApplication::processEvents();
    }
    if (!alive || m_stop)
        return;
    if (any) {
        // A folder counts once however many of its own files match: three matches add 1. A folder
        // with matches only further down adds nothing itself; those subfolders are counted in
        // their own calls.
        ++m_folders;
        ShowTotals();
    }
    if (!subfolders)
        return;
    const QString versions =
        m_task.VersionsKeepType == vkArcFolder ? m_task.VersionsArchiveFolder() : QString();
    const QString deleted = m_task.DeleteKind == adkMoveArcFolder ? m_task.DeletedArchiveFolder() : QString();
    const bool skipArchives = m_task.DestType == dtLocal || m_task.DestType == dtFtp;
    const QFileInfoList dirs =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo &info : dirs) {
        if (!alive || m_stop)
            return;
        // The slash makes whole folder names compare, so /data/arc/ is not taken for the start of
        // /data/archive/. The archive paths get one too, so that a path equal to this one still
        // matches.
        const QString path = info.filePath() + QLatin1Char('/');
        if (skipArchives
            && ((!versions.isEmpty() && TTask::WithTrailingSlash(versions).startsWith(path))
                || (!deleted.isEmpty() && TTask::WithTrailingSlash(deleted).startsWith(path))))
            continue;
        m_current->setText(path);
        // An excluded folder is not entered, so nothing below it is tested or listed.
        if (!m_task.Filters.IsIncluded(folder, EntryOf(info), indexName, m_skipCopies))
            continue;
        if (m_task.Filters.EmptyFoldersIncluded()) {
            auto *item = new QTreeWidgetItem(m_list, {path, QString(), tr("Folder"), DateText(info)});
            item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
        }
        QApplication::processEvents();
        ScanFolder(path, true, destination);
    }
}
