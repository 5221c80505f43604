#pragma once
// Read access to one drive: a region [base, base + size) of a device or image file.

#include <cstdint>
#include <functional>
#include <string>

namespace engine {

class Source
{
public:
    // Called for each failed attempt: errno, attempt number (1-based), absolute drive position.
    using ErrorReport = std::function<void(int error, int attempt, int64_t position)>;

    Source() = default;
    ~Source();
    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;

    bool open(const std::string &path, int64_t base, int64_t size, std::string *error);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int64_t size() const { return m_size; }
    const std::string &path() const { return m_path; }

    // Reads up to len bytes at pos (relative to the drive). Bytes past the end of the drive or of
    // a truncated image read as nothing: returns the count read, -1 on an I/O error (errno set).
    int64_t readAt(int64_t pos, void *buffer, int64_t len) const;

    // Like readAt, but a failing read is tried 1 + retries times with pauseMs between attempts;
    // when it keeps failing, it is narrowed down (halving) to the sectors that fail, which read
    // as zeros; each run of failing sectors is reported once (with the retries made). Returns the
    // bytes available (short only at the end of the drive); *badBytes gets the zero-filled count.
    int64_t readRetrying(int64_t pos, void *buffer, int64_t len, int retries, int pauseMs,
                         const ErrorReport &report, int64_t *badBytes = nullptr) const;

    // Test seam: reads touching [from, to) fail with EIO, as a damaged medium would.
    void setFailingRange(int64_t from, int64_t to)
    {
        m_failFrom = from;
        m_failTo = to;
    }

private:
    void readNarrowing(int64_t pos, uint8_t *buffer, int64_t len, int retries, const ErrorReport &report,
                       int64_t &bad, int64_t &lastBadEnd) const;

    int m_fd = -1;
    int64_t m_base = 0;
    int64_t m_size = 0;
    int64_t m_failFrom = -1;
    int64_t m_failTo = -1;
    std::string m_path;
};

// How the content of a found file is read: retries of failing reads, where failures are
// reported, and how many bytes were written as zeros because they stayed unreadable.
struct ReadPolicy
{
    int retries = 0;
    int pauseMs = 0;
    Source::ErrorReport report;
    int64_t badBytes = 0;
};

} // namespace engine
