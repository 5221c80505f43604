#pragma once
// Owns one file descriptor and closes it when it goes out of scope.

#include <unistd.h>

class TUniqueFd
{
public:
    explicit TUniqueFd(int fd = -1)
        : m_fd(fd)
    {
    }
    ~TUniqueFd() { reset(); }
    TUniqueFd(const TUniqueFd &) = delete;
    TUniqueFd &operator=(const TUniqueFd &) = delete;

    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};
