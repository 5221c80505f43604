/*
 * Serves positioned reads from a window of a device or image file, with callers' positions counted
 * from the window's start. Every read goes through readAt, which trims the request to the window.
 * readRetrying repeats a failed read as a whole, then hands it to readNarrowing, which splits it
 * until the failing pieces are at most one sector long. open must succeed first; on a closed
 * source reads return 0.
 */
#include "recovery/engine/Source.h"

#include "recovery/engine/HeldDescriptors.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace engine {

Source::~Source() { close(); }

bool Source::open(const std::string &path, int64_t base, int64_t size, std::string *error)
{
    // Reopening releases the earlier descriptor first, so a failed open leaves the source closed.
    close();
    m_fd = openForReading(path);
    if (m_fd < 0) {
        if (error)
            *error = "Cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    m_path = path;
    m_base = std::max<int64_t>(0, base);
    m_size = std::max<int64_t>(0, size);
    return true;
}

void Source::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int64_t Source::readAt(int64_t pos, void *buffer, int64_t len) const
{
    if (m_fd < 0 || pos < 0 || len <= 0 || pos >= m_size)
        return 0;
    // With a size of 1000, a request for 200 bytes at 900 becomes 100.
    len = std::min(len, m_size - pos);
    // Half-open overlap test; the initial m_failFrom of -1 switches it off.
    if (m_failFrom >= 0 && pos < m_failTo && pos + len > m_failFrom) {
        errno = EIO;
        return -1;
    }
    auto *out = static_cast<char *>(buffer);
    int64_t done = 0;
    while (done < len) {
        // pread takes an explicit offset and leaves the descriptor's file position alone, so reads
        // don't depend on each other's order.
        const ssize_t n = ::pread(m_fd, out + done, size_t(len - done), off_t(m_base + pos + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? done : -1;
        }
        if (n == 0)
            break; // truncated image: the rest does not exist
        done += n;
    }
    return done;
}

int64_t Source::readRetrying(int64_t pos, void *buffer, int64_t len, int retries, int pauseMs,
                             const ErrorReport &report, int64_t *badBytes) const
{
    if (badBytes)
        *badBytes = 0;
    retries = std::max(0, retries);
    for (int attempt = 0;; ++attempt) {
        const int64_t n = readAt(pos, buffer, len);
        if (n >= 0)
            return n;
        if (attempt >= retries)
            break;
        if (pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    const int64_t avail = std::max<int64_t>(0, std::min(len, m_size - pos));
    int64_t bad = 0;
    // No position equals -1, so the first bad piece is always reported.
    int64_t lastBadEnd = -1;
    readNarrowing(pos, static_cast<uint8_t *>(buffer), avail, retries, report, bad, lastBadEnd);
    if (badBytes)
        *badBytes = bad;
    return avail;
}

// One attempt per piece: the retries were spent on the whole read, and a dying medium should
// not be read a sector at a time more often than needed.
void Source::readNarrowing(int64_t pos, uint8_t *buffer, int64_t len, int retries, const ErrorReport &report,
                           int64_t &bad, int64_t &lastBadEnd) const
{
    constexpr int64_t kSector = 512;
    if (len <= 0)
        return;
    if (readAt(pos, buffer, len) >= 0)
        return;
    // Saved before the report callback runs, with EIO standing in if errno is zero.
    const int err = errno ? errno : EIO;
    if (len <= kSector) {
        std::memset(buffer, 0, size_t(len));
        bad += len;
        // A piece that starts where the last bad one ended continues the same run and isn't
        // reported again.
        if (pos != lastBadEnd && report)
            report(err, retries, pos);
        lastBadEnd = pos + len;
        return;
    }
    // The split stays on sector multiples from pos, and both halves are non-empty because len
    // exceeds 512: 1300 gives 512 and 788, then 788 gives 512 and 276.
    const int64_t half = std::max(kSector, (len / 2) / kSector * kSector);
    // The left half must go first, since lastBadEnd joins runs only in ascending order.
    readNarrowing(pos, buffer, half, retries, report, bad, lastBadEnd);
    readNarrowing(pos + half, buffer + half, len - half, retries, report, bad, lastBadEnd);
}

} // namespace engine
