#pragma once
// The path list of the scans: an unsorted list of full paths that adds only absent paths.
// Paths compare exactly (on this platform "a.txt" and "A.txt" are two files). Look-ups are
// hashed, so a scan of a million files stays linear.
//
// A run lists every file it meets, so the list is kept compact: the paths as UTF-8 in large
// shared blocks, one small record per path and an open-addressed table of record numbers.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TFilesList
{
public:
    // Index of `path`; appended when the list does not hold it yet.
    int FileAdd(const QString &path);
    int IndexOf(const QString &path) const;
    bool Contains(const QString &path) const { return IndexOf(path) >= 0; }

    int Count() const { return int(m_records.size()); }
    QString At(int i) const;
    QStringList Paths() const;
    void Clear();
    // Makes room for `count` paths in all.
    void Reserve(int count);

private:
    struct Record
    {
        uint32_t block;
        uint32_t offset;
        uint32_t length;
        uint32_t hash;
    };
    static constexpr uint32_t BlockSize = 256 * 1024;
    static constexpr uint32_t Empty = UINT32_MAX;

    QByteArrayView Bytes(const Record &r) const;
    // The table slot holding `bytes`, or the empty slot where it would go.
    size_t Slot(QByteArrayView bytes, uint32_t hash) const;
    void Grow(size_t wanted);

    std::vector<Record> m_records;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    uint32_t m_used = BlockSize;   // bytes used in the last block
    std::vector<uint32_t> m_table; // record numbers; a power of two in size, at most half full
};
