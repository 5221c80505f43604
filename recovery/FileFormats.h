#pragma once
// The database of file formats that the recovery program can find: merged from the settings
// store and a built-in table of 100 formats. One TDataStorage lives for the whole run; it is
// loaded at start-up and saved (only when Modified) at exit.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
class RegistryStore;
}

struct TFormat
{
    bool Search = false;
    int32_t DefaultSizeKb = 5120;
    int32_t RecoveryOrder = 0;
    QString FilePrefix = QStringLiteral("unknown");
    QString Title = QStringLiteral("Unknown");
    QString Category = QStringLiteral("Unknown");
    QString Description = QStringLiteral("Unknown");
    QString DefaultExtension = QStringLiteral("unknown");
    QString FileExtensions = QStringLiteral("UNKNOWN");
    int32_t SignatureId = -1;
    bool PreviewAvailable = false;
    bool Deleted = false;

    bool operator==(const TFormat &) const = default;
};

// Owns its formats; pointers handed out stay valid until the format is removed from the list.
using TFormatsList = std::vector<std::unique_ptr<TFormat>>;

// The built-in table in its order (100 rows).
const std::vector<TFormat> &BuiltInFormats();

class TDataStorage
{
public:
    // The key below the product key that holds one sub-key per format.
    static QString FormatsKey();

    bool Modified = false;
    TFormatsList Formats;

    void Load(platform::RegistryStore &store);
    // Writes every format (removed ones too) when Modified; never deletes a key.
    // Returns false when the store refused a write (Modified then stays set).
    bool Save(platform::RegistryStore &store);
    void AddBuiltIns(bool all);
    void DeleteAllKeys(platform::RegistryStore &store);
    void ResetToDefaults(platform::RegistryStore &store);

    TFormat *FindByExtension(const QString &text) const;
    TFormat *FindByTitle(const QString &text) const;
    TFormat *FindBySignatureId(int32_t id) const;
    bool IsExtensionSearched(const QString &ext) const;
    bool NoneSelected() const;

    TFormat *Append(const TFormat &format);
};
