/*
 * Moves the program's options and window state between memory and the settings store. One table
 * pairs each stored option with a field and a kind, and Load and Save both walk it, so a field
 * added to the table is read and written with no further code. The window state has its own
 * readers and writers, driven by name lists whose order decides which field a value belongs to and
 * where a restore stops. Both writing methods try each value they have, remember any failure, and
 * commit their transaction only when there was none.
 */
#include "recovery/RecoverySettings.h"

#include "recovery/RecoveryRegistry.h"

#include "platform/Paths.h"
#include "platform/RegistryStore.h"

#include <QDir>

using namespace recovery;
using platform::RegistryStore;

static const int kCsidlPersonal = 5;

QString TRecoverySettings::DefaultTargetFolder()
{
    QString docs = platform::specialFolder(kCsidlPersonal);
    // With no documents folder known, the home directory serves as the base, so the result does
    // not start at the root.
    if (docs.isEmpty())
        docs = QDir::homePath();
    // Added only when missing: /data and /data/ both give /data/Recovered Files/.
    if (!docs.endsWith(QLatin1Char('/')))
        docs += QLatin1Char('/');
    return docs + QStringLiteral("Recovered Files/");
}

// One table drives Load and Save so that names, keys and defaults cannot drift apart.
namespace {

enum class Kind { Int, Bool, Str, Date };

// One stored value: where it is kept, how it is encoded and how to reach its field. The field's
// address is untyped, so the kind must match the declared type of the field. The compiler cannot
// check this, and a mismatch would make the casts in Load and Save access the field as the wrong
// type.
struct Entry
{
    const char *key;
    const char *name;
    Kind kind;
    // Takes the object as an argument, so that Load can use one entry for both the live settings
    // and the defaults.
    void *(*field)(TRecoverySettings &);
};

// A lambda without captures converts to the plain function pointer that Entry holds.
#define FIELD(f) [](TRecoverySettings &s) -> void * { return &s.f; }
// The value name is the field's own name turned into text. Renaming a field therefore changes the
// name looked up in the store, and a value saved under the old name is no longer found.
#define G(f, k)                                                                                              \
    Entry { "Global", #f, Kind::k, FIELD(f) }
// The key follows from the macro used, not from the field's prefix: the four sort fields at the
// end of the table begin with Global but are stored under Recovery.
#define R(f, k)                                                                                              \
    Entry { "Recovery", #f, Kind::k, FIELD(f) }

const Entry kEntries[] = {
    G(GlobalLastTip, Int),
    G(GlobalFirstStart, Bool),
    G(GlobalLanguage, Str),
    G(GlobalSplashShow, Bool),
    G(GlobalSplashDelay, Int),
    G(ConfirmationsShutdown, Bool),
    G(ConfirmationsScanAbort, Bool),
    G(ConfirmationsRecoveryAbort, Bool),
    G(ConfirmationsFileOverwrite, Bool),
    R(RecoveryRetryCount, Int),
    R(RecoveryRetryPause, Int),
    R(RecoverySectorsToRead, Int),
    R(RecoveryThreadsCount, Int),
    R(RecoveryFilesNameUse, Bool),
    R(RecoveryFilesName, Str),
    R(RecoveryFilesCreatedDateUse, Bool),
    R(RecoveryFilesCreatedDateFrom, Date),
    R(RecoveryFilesCreatedDateTo, Date),
    R(RecoveryFilesAgeUse, Bool),
    R(RecoveryFilesAgeCount, Int),
    R(RecoveryFilesAgeType, Int),
    R(RecoveryFilesSizeUse, Bool),
    R(RecoveryFilesSizeSign, Int),
    R(RecoveryFilesSizeCount, Int),
    R(RecoveryFilesSizeType, Int),
    R(RecoverySearchExisting, Bool),
    R(RecoveryAutoPilot, Bool),
    R(RecoveryTargetFolder, Str),
    R(RecoveryKeepFolderStructure, Bool),
    R(GlobalFileSystemSortColumn, Int),
    R(GlobalFileSystemSortOrderAZ, Bool),
    R(GlobalDriveSectorsSortColumn, Int),
    R(GlobalDriveSectorsSortOrderAZ, Bool),
};

#undef G
#undef R
#undef FIELD

} // namespace

void TRecoverySettings::Load(RegistryStore &store)
{
    // A fresh object carries the initial values from the class definition, so the fallbacks do not
    // depend on what this object held before the call.
    const TRecoverySettings defaults;
    store.createKey(KeyOf(QStringLiteral("Global")));
    store.createKey(KeyOf(QStringLiteral("Recovery")));
    for (const Entry &e : kEntries) {
        const QString key = KeyOf(QLatin1String(e.key));
        const QString name = QLatin1String(e.name);
        void *dst = e.field(*this);
        void *def = e.field(const_cast<TRecoverySettings &>(defaults));
        switch (e.kind) {
        case Kind::Int:
            *static_cast<int32_t *>(dst) = ReadInteger(store, key, name, *static_cast<int32_t *>(def));
            break;
        case Kind::Bool:
            *static_cast<bool *>(dst) = ReadBool(store, key, name, *static_cast<bool *>(def));
            break;
        case Kind::Str:
            *static_cast<QString *>(dst) = ReadString(store, key, name, *static_cast<QString *>(def));
            break;
        // Dates fall back to a literal 0.0 and not to def. This equals the initial value of both
        // date fields, but a changed initial value would have no effect here.
        case Kind::Date: *static_cast<double *>(dst) = ReadDoubleBinary(store, key, name, 0.0); break;
        }
    }
    // The target folder always ends with a separator; an empty one falls back to the default.
    if (RecoveryTargetFolder.trimmed().isEmpty())
        RecoveryTargetFolder = DefaultTargetFolder();
    else if (!RecoveryTargetFolder.endsWith(QLatin1Char('/')))
        RecoveryTargetFolder += QLatin1Char('/');
}

bool TRecoverySettings::Save(RegistryStore &store) const
{
    platform::RegistryTransaction tx(store);
    bool ok = true;
    // The accessors want a non-const object; the fields are only read through it.
    auto &self = const_cast<TRecoverySettings &>(*this);
    for (const Entry &e : kEntries) {
        const QString key = KeyOf(QLatin1String(e.key));
        const QString name = QLatin1String(e.name);
        void *src = e.field(self);
        switch (e.kind) {
        // The write stands to the left of && so that it runs even after an earlier failure. With
        // the operands swapped, the first failure would skip all later values.
        case Kind::Int: ok = WriteInteger(store, key, name, *static_cast<int32_t *>(src)) && ok; break;
        case Kind::Bool: ok = WriteBool(store, key, name, *static_cast<bool *>(src)) && ok; break;
        case Kind::Str: ok = WriteString(store, key, name, *static_cast<QString *>(src)) && ok; break;
        case Kind::Date: ok = WriteDoubleBinary(store, key, name, *static_cast<double *>(src)) && ok; break;
        }
    }
    return ok && tx.commit();
}

const QStringList &TWindowSettings::ColumnNames()
{
    // These are the names used in the store, and Read walks them in this order. Renaming or
    // inserting one makes Read stop there when the store was written with the former list.
    static const QStringList names{
        QStringLiteral("DriveSelectColumnDrive"),        QStringLiteral("DriveSelectColumnType"),
        QStringLiteral("DriveSelectColumnTotalSpace"),   QStringLiteral("DriveSelectColumnSN"),
        QStringLiteral("DriveSelectColumnStatus"),       QStringLiteral("FileSystemListColumnName"),
        QStringLiteral("FileSystemListColumnCondition"), QStringLiteral("FileSystemListColumnDateCrated"),
        QStringLiteral("FileSystemListColumnSize"),      QStringLiteral("FileSystemListColumnType"),
        QStringLiteral("FileSystemListColumnPath"),      QStringLiteral("DriveSectorsColumnName"),
        QStringLiteral("DriveSectorsColumnCondition"),   QStringLiteral("DriveSectorsColumnType"),
        QStringLiteral("DriveSectorsColumnSize")};
    return names;
}

// Matched by index with targets in Read and values in Write, so the three lists must change
// together. Index 6 (WindowNormalPositionHeight) pairs with Right and index 7
// (WindowNormalPositionWidth) with Bottom.
static const char *const kPlacementInts[] = {"WindowMinPositionX",         "WindowMinPositionY",
                                             "WindowMaxPositionX",         "WindowMaxPositionY",
                                             "WindowNormalPositionLeft",   "WindowNormalPositionTop",
                                             "WindowNormalPositionHeight", "WindowNormalPositionWidth"};

// Returns no value where ReadInteger would return its default, so that Read can tell a missing or
// malformed entry from a stored 0.
static std::optional<int32_t> readInt(RegistryStore &store, const QString &key, const QString &name)
{
    const auto v = store.value(key, name);
    if (!v || v->type != platform::RegDword || v->data.size() != 4)
        return std::nullopt;
    return ReadInteger(store, key, name, 0);
}

// Like readInt, but only the length of four bytes is tested here, not the stored type.
static std::optional<uint32_t> readBin4(RegistryStore &store, const QString &key, const QString &name)
{
    const auto v = store.value(key, name);
    if (!v || v->data.size() != 4)
        return std::nullopt;
    return ReadDwordBinary(store, key, name, 0);
}

TWindowSettings TWindowSettings::Read(RegistryStore &store)
{
    TWindowSettings out;
    const QString key = KeyOf(QStringLiteral("Window"));
    if (!store.keyExists(key))
        return out;
    // Filled locally and handed to out only after all ten values were read, so a gap yields no
    // placement at all instead of a half-filled one.
    TWindowPlacement p;
    const auto flags = readBin4(store, key, QStringLiteral("WindowFlags"));
    // Looked up only when the flags were found, so the single test of show below also guarantees
    // that flags holds a value.
    const auto show = flags ? readBin4(store, key, QStringLiteral("WindowShowCmd")) : std::nullopt;
    if (!show)
        return out;
    p.Flags = *flags;
    p.ShowCmd = *show;
    int32_t *targets[] = {&p.MinX, &p.MinY, &p.MaxX, &p.MaxY, &p.Left, &p.Top, &p.Right, &p.Bottom};
    for (size_t i = 0; i < std::size(kPlacementInts); ++i) {
        const auto v = readInt(store, key, QLatin1String(kPlacementInts[i]));
        // Leaving here also leaves Columns empty, since they are read only after a complete
        // placement.
        if (!v)
            return out;
        *targets[i] = *v;
    }
    out.Placement = p;
    for (const QString &name : ColumnNames()) {
        const auto v = readInt(store, key, name);
        // If the third width is missing, the first two are returned and the later ones are ignored
        // even when stored.
        if (!v)
            break;
        out.Columns.append({name, *v});
    }
    return out;
}

bool TWindowSettings::Write(RegistryStore &store) const
{
    const QString key = KeyOf(QStringLiteral("Window"));
    platform::RegistryTransaction tx(store);
    bool ok = true;
    // Without a placement nothing is written for it, and values already in the store are not
    // touched here.
    if (Placement) {
        const TWindowPlacement &p = *Placement;
        ok = WriteDwordBinary(store, key, QStringLiteral("WindowFlags"), p.Flags) && ok;
        ok = WriteDwordBinary(store, key, QStringLiteral("WindowShowCmd"), p.ShowCmd) && ok;
        const int32_t values[] = {p.MinX, p.MinY, p.MaxX, p.MaxY, p.Left, p.Top, p.Right, p.Bottom};
        for (size_t i = 0; i < std::size(kPlacementInts); ++i)
            ok = WriteInteger(store, key, QLatin1String(kPlacementInts[i]), values[i]) && ok;
    }
    for (const auto &c : Columns)
        ok = WriteInteger(store, key, c.first, c.second) && ok;
    return ok && tx.commit();
}
