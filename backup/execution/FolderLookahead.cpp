#include "backup/execution/FolderLookahead.h"

#include "backup/execution/FileUtils.h"
#include "backup/execution/PartialFile.h"
#include "backup/execution/UniqueFd.h"

#include "platform/DosAttributes.h"
#include "platform/FileAttributes.h"
#include "platform/FileNameCodec.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// How far the helper may run ahead of the caller.
constexpr size_t MaxEntriesAhead = 8192;
constexpr qsizetype MaxFoldersAhead = 256;
// Listing is mostly waiting for status calls: two helpers list two folders at once.
constexpr int Helpers = 2;

} // namespace

TFolderLookahead::TFolderLookahead()
    : m_busy(Helpers)
{
    m_threads.reserve(Helpers);
    for (int helper = 0; helper < Helpers; ++helper)
        m_threads.emplace_back([this, helper] { Run(helper); });
}

bool TFolderLookahead::Busy(const QString &folder) const
{
    return std::find(m_busy.begin(), m_busy.end(), folder) != m_busy.end();
}

TFolderLookahead::~TFolderLookahead()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void TFolderLookahead::Expect(std::vector<Request> folders)
{
    if (folders.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Taken depth first: the folders of the folder just taken come before everything
        // expected earlier (its later siblings and theirs).
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            m_queue.push_front(std::move(*it));
    }
    m_work.notify_one();
}

TFolderListing TFolderLookahead::Take(const Request &request)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [&] { return !Busy(request.folder); });
        auto done = m_done.find(request.folder);
        if (done != m_done.end()) {
            TFolderListing listing = std::move(done.value());
            m_done.erase(done);
            m_doneEntries -= listing.entries.size();
            lock.unlock();
            m_work.notify_one();
            if (listing.targetFolder == request.targetFolder
                && listing.dosAttributes == request.dosAttributes)
                return listing;
            return List(request);
        }
        // Not listed yet: no point in waiting for the helper to get to it.
        const auto queued = std::find_if(m_queue.begin(), m_queue.end(),
                                         [&](const Request &r) { return r.folder == request.folder; });
        if (queued != m_queue.end())
            m_queue.erase(queued);
    }
    return List(request);
}

void TFolderLookahead::Run(int helper)
{
    ::pthread_setname_np(::pthread_self(), "bh-lookahead");
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [&] {
            return m_stop
                   || (!m_queue.empty() && m_doneEntries < MaxEntriesAhead
                       && m_done.size() < MaxFoldersAhead);
        });
        if (m_stop)
            return;
        Request request = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy[size_t(helper)] = request.folder;
        lock.unlock();
        TFolderListing listing = List(request);
        lock.lock();
        m_busy[size_t(helper)].clear();
        m_doneEntries += listing.entries.size();
        m_done.emplace(request.folder, std::move(listing));
        m_ready.notify_all();
    }
}

TFolderListing TFolderLookahead::List(const Request &request)
{
    TFolderListing listing;
    const int dfd =
        ::open(platform::encodeFileName(request.folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = dfd >= 0 ? ::fdopendir(dfd) : nullptr;
    if (!dir) {
        listing.error = errno;
        if (dfd >= 0)
            ::close(dfd);
        return listing;
    }
    // Targets are looked up in the same pass, by the name's bytes as the runner would give them.
    // A target folder that is not there holds none of them (the runner makes it before its
    // files, and the scan copies each name once); any other trouble leaves the looks to the
    // runner.
    listing.targetFolder = request.targetFolder;
    listing.dosAttributes = request.dosAttributes;
    const platform::DosAttributeStore dosStore =
        request.dosAttributes ? platform::dosAttributeStoreOf(dfd) : platform::DosAttributeStore::None;
    const TUniqueFd target(request.targetFolder.isEmpty()
                               ? -1
                               : ::open(platform::encodeFileName(request.targetFolder).constData(),
                                        O_PATH | O_DIRECTORY | O_CLOEXEC));
    const int targetMissing =
        !request.targetFolder.isEmpty() && target.get() < 0 && errno == ENOENT ? ENOENT : -1;
    while (struct dirent *de = ::readdir(dir)) {
        if (!std::strcmp(de->d_name, ".") || !std::strcmp(de->d_name, ".."))
            continue;
        TListedEntry e;
        platform::FileStatus status;
        if (!platform::fileStatusAt(dfd, de->d_name, status))
            continue; // a dangling link or a file that vanished meanwhile
        e.SetStatus(status.st);
        e.SetBirth(status.birth);
        e.hasBirth = status.hasBirth;
        e.attributes = status.inodeAttributes;
        e.isDir = S_ISDIR(status.st.st_mode);
        if (!e.isDir && !S_ISREG(status.st.st_mode))
            continue; // devices, sockets and pipes are not files to back up
        const size_t length = std::strlen(de->d_name);
        const bool ascii =
            std::all_of(de->d_name, de->d_name + length, [](char c) { return uchar(c) < 0x80; });
        if (!e.isDir && TPartialFile::IsTemporaryName(de->d_name, length)
            && TPartialFile::InProgress(dfd, de->d_name))
            continue; // a copy still in progress
        if (e.isDir && de->d_type != DT_DIR) {
            struct stat lst;
            if (::fstatat(dfd, de->d_name, &lst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(lst.st_mode))
                continue; // linked folders could lead in circles
        }
        // A name that is not plain ASCII goes back to the system as the scan will give it.
        const QString decoded = ascii ? QString() : platform::decodeFileName(de->d_name, qsizetype(length));
        if (dosStore != platform::DosAttributeStore::None && !e.isDir) { // filters judge files only
            uint32_t dos = 0;
            const QString folder = request.folder.endsWith(QLatin1Char('/'))
                                       ? request.folder
                                       : request.folder + QLatin1Char('/');
            const QString name = ascii ? QString::fromLatin1(de->d_name, qsizetype(length)) : decoded;
            const QByteArray path = platform::encodeFileName(folder + name);
            if (platform::readDosAttributes(dosStore, path.constData(), dos))
                e.attributes |= dos & (platform::AttrArchive | platform::AttrSystem);
        }
        if (!e.isDir && target.get() >= 0) {
            const QByteArray encoded = ascii ? QByteArray() : platform::encodeFileName(decoded);
            const char *name = ascii ? de->d_name : encoded.constData();
            struct stat targetSt;
            e.targetError = ::fstatat(target.get(), name, &targetSt, 0) == 0 ? 0 : errno;
            if (e.targetError == 0)
                e.SetTargetStatus(targetSt);
        } else if (!e.isDir) {
            e.targetError = targetMissing;
        }
        listing.Add(e, de->d_name, length);
    }
    ::closedir(dir);
    // A listing may wait a while ahead of the scan: without the room its growth left.
    listing.Sort();
    return listing;
}
