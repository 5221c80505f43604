#pragma once
// TRecoveredFile: the file a recovery writes before it takes its target's name.
//
// Where the target's file system allows it, the file has no name until it is done
// (O_TMPFILE), so a crash leaves nothing behind; elsewhere it has a short name of fixed length
// beside the target (".bh~" + 16 hex digits + ".tmp"), which fits beside any legal target name.

#include <string>

class TRecoveredFile
{
public:
    TRecoveredFile() = default;
    ~TRecoveredFile();
    TRecoveredFile(const TRecoveredFile &) = delete;
    TRecoveredFile &operator=(const TRecoveredFile &) = delete;

    // False with errno set.
    bool Create(const std::string &target, unsigned mode);
    int Fd() const { return m_fd; }
    // Closes the file and gives it the target's name, replacing what was there. False with
    // errno set (the file is then dropped); `closed` tells whether the close succeeded.
    bool Publish(const std::string &target, bool &closed);
    void Discard();

private:
    bool Link(const std::string &target);

    int m_fd = -1;
    std::string m_tempPath; // empty for a file without a name
};
