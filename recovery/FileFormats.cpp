/*
 * Keeps the list of file formats in memory and mirrors it in the settings store, one sub-key per
 * format. Load reads the stored formats first and then adds the built-in ones whose titles are
 * still missing, so stored values win over built-in ones. The finders scan the list from the front
 * and return the first match, or null. Save writes only when Modified is set, so code that edits a
 * format has to set that flag.
 */
#include "recovery/FileFormats.h"

#include "recovery/RecoveryRegistry.h"
#include "recovery/engine/undelete.h"

#include "platform/RegistryStore.h"

using platform::RegistryStore;

QString TDataStorage::FormatsKey() { return recovery::KeyOf(QStringLiteral("FileFormats")); }

// The sub-key that holds a format. A "\" in a title would nest keys, and an empty title would
// write onto the formats key itself; the Title value keeps the real text.
static QString subKeyName(const QString &title)
{
    QString name = title;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name.isEmpty() ? QStringLiteral("_") : name;
}

// Appends to Formats without clearing it, so a second call on the same object would list the
// stored formats twice.
void TDataStorage::Load(RegistryStore &store)
{
    using namespace recovery;
    const QString root = FormatsKey();
    const TFormat fresh;
    for (const QString &sub : store.subKeys(root)) {
        const QString key = root + QLatin1Char('\\') + sub;
        auto f = std::make_unique<TFormat>();
        // A value that is missing takes the value of a new format; a missing title the key's name.
        f->Search = ReadBool(store, key, QStringLiteral("Search"), fresh.Search);
        f->DefaultSizeKb = ReadInteger(store, key, QStringLiteral("DefaultSizeKb"), fresh.DefaultSizeKb);
        f->RecoveryOrder = ReadInteger(store, key, QStringLiteral("RecoveryOrder"), fresh.RecoveryOrder);
        f->FilePrefix = ReadString(store, key, QStringLiteral("FilePrefix"), fresh.FilePrefix);
        f->Title = ReadString(store, key, QStringLiteral("Title"), sub);
        f->Category = ReadString(store, key, QStringLiteral("Category"), fresh.Category);
        f->Description = ReadString(store, key, QStringLiteral("Description"), fresh.Description);
        f->DefaultExtension =
            ReadString(store, key, QStringLiteral("DefaultExtension"), fresh.DefaultExtension);
        f->FileExtensions = ReadString(store, key, QStringLiteral("FileExtensions"), fresh.FileExtensions);
        f->SignatureId = ReadInteger(store, key, QStringLiteral("SignatureId"), fresh.SignatureId);
        f->PreviewAvailable =
            ReadBool(store, key, QStringLiteral("PreviewAvailable"), fresh.PreviewAvailable);
        f->Deleted = ReadBool(store, key, QStringLiteral("Deleted"), fresh.Deleted);
        // Earlier versions stored HA under the GZ id, so that searching HA found gzip files.
        if (f->Title.trimmed().toUpper() == QLatin1String("HA") && f->SignatureId == SIG_GZ)
            f->SignatureId = SIG_HA;
        Formats.push_back(std::move(f));
    }
    // Must come after the stored formats. A removed built-in format is stored with Deleted set, is
    // found by its title here and so does not come back.
    AddBuiltIns(false);
}

void TDataStorage::AddBuiltIns(bool all)
{
    for (const TFormat &f : BuiltInFormats()) {
        // Without all, titles are compared through FindByTitle, which ignores case and outer
        // blanks. With all, rows are added without a look at the list, so it should be empty
        // beforehand.
        if (all || !FindByTitle(f.Title))
            Formats.push_back(std::make_unique<TFormat>(f));
    }
}

bool TDataStorage::Save(RegistryStore &store)
{
    using namespace recovery;
    if (!Modified)
        return true;
    platform::RegistryTransaction tx(store);
    bool ok = true;
    for (const auto &f : Formats) {
        const QString key = FormatsKey() + QLatin1Char('\\') + subKeyName(f->Title);
        // The write stands left of && so that it runs even after an earlier one failed; ok stays
        // false from the first failure on.
        ok = WriteBool(store, key, QStringLiteral("Search"), f->Search) && ok;
        ok = WriteInteger(store, key, QStringLiteral("DefaultSizeKb"), f->DefaultSizeKb) && ok;
        ok = WriteInteger(store, key, QStringLiteral("RecoveryOrder"), f->RecoveryOrder) && ok;
        ok = WriteString(store, key, QStringLiteral("FilePrefix"), f->FilePrefix) && ok;
        ok = WriteString(store, key, QStringLiteral("Title"), f->Title) && ok;
        ok = WriteString(store, key, QStringLiteral("Category"), f->Category) && ok;
        ok = WriteString(store, key, QStringLiteral("Description"), f->Description) && ok;
        ok = WriteString(store, key, QStringLiteral("DefaultExtension"), f->DefaultExtension) && ok;
        ok = WriteString(store, key, QStringLiteral("FileExtensions"), f->FileExtensions) && ok;
        ok = WriteInteger(store, key, QStringLiteral("SignatureId"), f->SignatureId) && ok;
        ok = WriteBool(store, key, QStringLiteral("PreviewAvailable"), f->PreviewAvailable) && ok;
        ok = WriteBool(store, key, QStringLiteral("Deleted"), f->Deleted) && ok;
    }
    // Modified is cleared only after a successful commit, so a failed save can be tried again.
    if (ok && tx.commit()) {
        Modified = false;
        return true;
    }
    return false;
}

void TDataStorage::DeleteAllKeys(RegistryStore &store)
{
    const QString root = FormatsKey();
    for (const QString &sub : store.subKeys(root))
        store.deleteKey(root + QLatin1Char('\\') + sub);
}

// Destroys the TFormat objects, so pointers taken earlier are dead afterwards. If Modified was not
// set, Save writes nothing; with the sub-keys gone, the next Load builds the same list from the
// built-in table.
void TDataStorage::ResetToDefaults(RegistryStore &store)
{
    Formats.clear();
    AddBuiltIns(true);
    DeleteAllKeys(store);
    Save(store);
}

TFormat *TDataStorage::FindByExtension(const QString &text) const
{
    QString ext = text.trimmed().toUpper();
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    // An empty text would otherwise match a format whose extension list is empty.
    if (ext.isEmpty())
        return nullptr;
    for (const auto &f : Formats) {
        const QString value = f->FileExtensions.trimmed().toUpper();
        // With "JPG,JPEG" stored, the input ".jpeg" becomes "JPEG" and matches the second piece.
        if (value.contains(QLatin1Char(','))) {
            // Pieces are compared as they are: a blank after a comma belongs to the piece.
            const QStringList pieces = value.split(QLatin1Char(','));
            if (pieces.contains(ext))
                return f.get();
        } else if (value == ext) {
            return f.get();
        }
    }
    return nullptr;
}

TFormat *TDataStorage::FindByTitle(const QString &text) const
{
    const QString wanted = text.trimmed().toUpper();
    for (const auto &f : Formats) {
        if (f->Title.trimmed().toUpper() == wanted)
            return f.get();
    }
    return nullptr;
}

TFormat *TDataStorage::FindBySignatureId(int32_t id) const
{
    for (const auto &f : Formats) {
        if (f->SignatureId == id)
            return f.get();
    }
    return nullptr;
}

bool TDataStorage::IsExtensionSearched(const QString &ext) const
{
    QString e = ext;
    if (e.startsWith(QLatin1Char('.')))
        e.remove(0, 1);
    // Only the first format with this extension decides; an unknown extension counts as not
    // searched.
    const TFormat *f = FindByExtension(e);
    return f && f->Search;
}

bool TDataStorage::NoneSelected() const
{
    for (const auto &f : Formats) {
        if (f->Search)
            return false;
    }
    return true;
}

// Stores a copy and leaves Modified to the caller. The returned pointer survives later growth of
// the vector, because growth moves only the unique_ptr.
TFormat *TDataStorage::Append(const TFormat &format)
{
    Formats.push_back(std::make_unique<TFormat>(format));
    return Formats.back().get();
}
