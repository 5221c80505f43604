#include "backup/execution/FolderLookahead.h"

#include "backup/execution/FileUtils.h"
#include "backup/execution/PartialFile.h"
#include "backup/execution/UniqueFd.h"

#include "platform/DosAttributes.h"
#include "platform/FileAttributes.h"
#include "platform/FileNameCodec.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <system_error>
#include <unistd.h>

namespace {

// How far the helper may run ahead of the caller.
constexpr size_t MaxEntriesAhead = 8192;
constexpr qsizetype MaxFoldersAhead = 256;
// Listing is mostly waiting for status calls: two helpers list two folders at once.
constexpr int Helpers = 2;
// A large folder's entries are examined by several threads, each taking slices of them.
constexpr size_t MaxThreadsAFolder = 4;
constexpr size_t EntriesAThread = 1024;
constexpr size_t SliceEntries = 256;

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

namespace {

// What the examination of one folder's entries shares.
struct ListingContext
{
    const TFolderLookahead::Request &request;
    int dfd;
    int targetFd;      // -1 when there are no target look-ups
    int targetMissing; // ENOENT when the target folder is not there, else -1
    platform::DosAttributeStore dosStore;
};

// Fills in the status of one listed entry; false when the entry is not listed after all.
bool Examine(const ListingContext &c, const TFolderListing &listing, TListedEntry &e, unsigned char type)
{
    const std::string_view raw = listing.RawName(e);
    char name[NAME_MAX + 1];
    std::memcpy(name, raw.data(), raw.size());
    name[raw.size()] = 0;
    const size_t length = raw.size();
    platform::FileStatus status;
    if (!platform::fileStatusAt(c.dfd, name, status))
        return false; // a dangling link or a file that vanished meanwhile
    e.SetStatus(status.st);
    e.SetBirth(status.birth);
    e.hasBirth = status.hasBirth;
    e.attributes = status.inodeAttributes;
    e.isDir = S_ISDIR(status.st.st_mode);
    if (!e.isDir && !S_ISREG(status.st.st_mode))
        return false; // devices, sockets and pipes are not files to back up
    if (!e.isDir && TPartialFile::IsTemporaryName(name, length) && TPartialFile::InProgress(c.dfd, name))
        return false; // a copy still in progress
    if (e.isDir && type != DT_DIR) {
        struct stat lst;
        if (::fstatat(c.dfd, name, &lst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(lst.st_mode))
            return false; // linked folders could lead in circles
    }
    // A name that is not plain ASCII goes back to the system as the scan will give it.
    const QString decoded = e.asciiName ? QString() : platform::decodeFileName(name, qsizetype(length));
    if (c.dosStore != platform::DosAttributeStore::None && !e.isDir) { // filters judge files only
        uint32_t dos = 0;
        const QString &folder = c.request.folder;
        const QString name16 = e.asciiName ? QString::fromLatin1(name, qsizetype(length)) : decoded;
        const QString path16 = folder.endsWith(QLatin1Char('/'))
                                   ? QString(folder + name16)
                                   : QString(folder + QLatin1Char('/') + name16);
        const QByteArray path = platform::encodeFileName(path16);
        if (platform::readDosAttributes(c.dosStore, path.constData(), dos))
            e.attributes |= dos & (platform::AttrArchive | platform::AttrSystem);
    }
    if (!e.isDir && c.targetFd >= 0) {
        const QByteArray encoded = e.asciiName ? QByteArray() : platform::encodeFileName(decoded);
        struct stat targetSt;
        e.targetError =
            ::fstatat(c.targetFd, e.asciiName ? name : encoded.constData(), &targetSt, 0) == 0 ? 0 : errno;
        if (e.targetError == 0)
            e.SetTargetStatus(targetSt);
    } else if (!e.isDir) {
        e.targetError = c.targetMissing;
    }
    return true;
}

// Examines the entries of a listing, those of a large folder on several threads at once: the
// status calls are most of the work, and a scan waits for a folder's whole listing before it
// takes its first file. Entries that are not listed after all get mode 0.
void ExamineAll(const ListingContext &c, TFolderListing &listing, const std::vector<unsigned char> &types)
{
    const size_t count = listing.entries.size();
    const auto examine = [&](size_t i) {
        if (!Examine(c, listing, listing.entries[i], types[i]))
            listing.entries[i].mode = 0;
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = std::min<size_t>({MaxThreadsAFolder, cores, count / EntriesAThread});
    if (threads < 2) {
        for (size_t i = 0; i < count; ++i)
            examine(i);
        return;
    }
    // Slices are handed out in turn, so a thread slowed by a cold disk does not hold up the rest.
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t first; (first = next.fetch_add(SliceEntries)) < count;)
            for (size_t i = first; i < std::min(count, first + SliceEntries); ++i)
                examine(i);
    };
    std::vector<std::thread> others;
    others.reserve(threads - 1);
    try {
        for (size_t t = 1; t < threads; ++t)
            others.emplace_back(work);
    } catch (const std::system_error &) {
        // No thread to be had (a limit on processes): the ones started and this one do it all.
    }
    work();
    for (std::thread &thread : others)
        thread.join();
}

} // namespace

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
    const TUniqueFd target(request.targetFolder.isEmpty()
                               ? -1
                               : ::open(platform::encodeFileName(request.targetFolder).constData(),
                                        O_PATH | O_DIRECTORY | O_CLOEXEC));
    const ListingContext context{
        request, dfd, target.get(),
        !request.targetFolder.isEmpty() && target.get() < 0 && errno == ENOENT ? ENOENT : -1,
        request.dosAttributes ? platform::dosAttributeStoreOf(dfd) : platform::DosAttributeStore::None};
    // First the names (the directory is read whole), then the status of each.
    std::vector<unsigned char> types;
    while (struct dirent *de = ::readdir(dir)) {
        if (!std::strcmp(de->d_name, ".") || !std::strcmp(de->d_name, ".."))
            continue;
        listing.Add(TListedEntry(), de->d_name, std::strlen(de->d_name));
        types.push_back(de->d_type);
    }
    ExamineAll(context, listing, types);
    ::closedir(dir);
    std::erase_if(listing.entries, [](const TListedEntry &e) { return e.mode == 0; });
    // A listing may wait a while ahead of the scan: without the room its growth left.
    listing.Sort();
    return listing;
}
