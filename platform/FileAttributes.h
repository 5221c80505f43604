#pragma once
// DOS-style file attributes on this platform: read-only is a missing owner write permission,
// hidden is a name that begins with "."; archive and system exist only on file systems that
// carry DOS attributes and are reported as absent elsewhere.

#include <QString>

#include <cstdint>

namespace platform {

enum FileAttribute : uint32_t {
    AttrReadOnly = 0x01,
    AttrHidden = 0x02,
    AttrSystem = 0x04,
    AttrDirectory = 0x10,
    AttrArchive = 0x20,
};

// Attribute bits of `path`; false when the path cannot be examined.
bool fileAttributes(const QString &path, uint32_t &attributes);
// Sets or clears the read-only attribute (owner write permission).
bool setReadOnly(const QString &path, bool readOnly);

} // namespace platform
