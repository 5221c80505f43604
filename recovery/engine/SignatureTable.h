#pragma once
// Every file format the cluster search knows, in one table: where its magic bytes lie, the
// signature id, the extension, and the function that finds the file's end. The first-byte
// prefilter (mayStartFile), the dispatcher (identifyAt) and extensionFor are built from it.

#include "recovery/engine/Reader.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

// What a size function sees of a candidate start, and what it may change.
struct Candidate
{
    const uint8_t *head; // the first headLen bytes at the start
    size_t headLen;
    int before;   // the byte just before the start on the drive; -1 at a boundary
    uint16_t sig; // the row's id on entry; a function may name another id of its row
};

// An id with the extension its files get.
struct NamedId
{
    uint16_t id = 0;
    const char *extension = nullptr;
};

struct Signature
{
    using SizeFunction = int64_t (*)(Reader &r, Candidate &c);
    using HeadCheck = bool (*)(const uint8_t *head, size_t headLen);
    using FirstByte = bool (*)(uint8_t first);

    std::string_view magic; // bytes at offset; empty: the head check decides alone
    uint16_t offset;
    NamedId format; // the id reported unless the structure names another
    SizeFunction size;
    HeadCheck check = nullptr;             // more conditions on the head, after the magic
    std::array<NamedId, 8> also = {};      // other ids the structure may name
    std::array<uint16_t, 2> standIns = {}; // reported instead when the named id is not selected
    FirstByte mayBegin = nullptr;          // rows without magic: the bytes such a file may begin with
    bool lastResort = false;               // tried after every other row, when none found a file
};

const std::vector<Signature> &signatureTable();

} // namespace engine
