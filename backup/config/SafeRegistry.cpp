/*
 * Reads and writes typed values under one current key of a registry store, turning numbers into
 * fixed little-endian bytes and back. OpenKey puts a path in m_path, and the value methods then
 * work on that path, or give their default or a failure when no key is open. Reads check the
 * stored type, and for numbers the size, before they decode. The Write* methods hand over to the
 * Plain* ones, which send numbers, text and binary data through writeValue, where m_error is set
 * or cleared. Passwords pass through PasswordProtection on the way, unless m_clearSecrets is on.
 */
#include "backup/config/SafeRegistry.h"

#include "platform/PasswordProtection.h"

#include <QtEndian>

#include <cstring>

using platform::RegistryStore;
using platform::RegValue;

namespace {

// The stored forms of numbers, little-endian, built on the stack.
struct Dword
{
    char bytes[4];
    explicit Dword(int32_t v) { qToLittleEndian<int32_t>(v, bytes); }
};

struct Double
{
    char bytes[8];
    explicit Double(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        qToLittleEndian<quint64>(bits, bytes);
    }
};

// The test names the types that are refused, so a type not listed here counts as binary, not just
// RegBinary.
bool isBinaryKind(uint32_t type)
{
    return type != platform::RegSz && type != platform::RegExpandSz && type != platform::RegDword;
}

} // namespace

// The store is borrowed and has to outlive this object.
TSafeRegistry::TSafeRegistry(RegistryStore *store)
    : m_store(store ? store : &RegistryStore::threadDefault())
{
}

TSafeRegistry::~TSafeRegistry() = default;

RegistryStore &TSafeRegistry::Store() { return *m_store; }

static QString joinKey(const QString &base, const QString &key)
{
    // With "A" open, "B" becomes "A\B", while "\B" drops the base and counts from the root.
    if (key.startsWith(QLatin1Char('\\')) || base.isEmpty())
        return RegistryStore::normalizeKey(key);
    return RegistryStore::normalizeKey(base + QLatin1Char('\\') + key);
}

bool TSafeRegistry::OpenKey(const QString &key, bool canCreate)
{
    const QString path = joinKey(m_open ? m_path : QString(), key);
    const bool ok = canCreate ? m_store->createKey(path) : m_store->keyExists(path);
    // The state changes only on success. After a failed open the earlier key stays current, so a
    // caller that ignores the result goes on working in that key.
    if (ok) {
        m_path = path;
        m_open = true;
    }
    return ok;
}

bool TSafeRegistry::OpenKeyReadOnly(const QString &key) { return OpenKey(key, false); }

void TSafeRegistry::CloseKey()
{
    m_open = false;
    m_path.clear();
}

bool TSafeRegistry::HasOpenKey() const { return m_open; }
QString TSafeRegistry::CurrentPath() const { return m_path; }

// This works without an open key too: the path then counts from the root. CreateKey and DeleteKey
// resolve their path in the same way.
bool TSafeRegistry::KeyExists(const QString &key)
{
    return m_store->keyExists(joinKey(m_open ? m_path : QString(), key));
}

bool TSafeRegistry::CreateKey(const QString &key)
{
    return m_store->createKey(joinKey(m_open ? m_path : QString(), key));
}

bool TSafeRegistry::DeleteKey(const QString &key)
{
    return m_store->deleteKey(joinKey(m_open ? m_path : QString(), key));
}

bool TSafeRegistry::ValueExists(const QString &name) { return m_open && m_store->valueExists(m_path, name); }

bool TSafeRegistry::DeleteValue(const QString &name) { return m_open && m_store->deleteValue(m_path, name); }

QStringList TSafeRegistry::GetKeyNames() { return m_open ? m_store->subKeys(m_path) : QStringList(); }

QStringList TSafeRegistry::GetValueNames() { return m_open ? m_store->valueNames(m_path) : QStringList(); }

// A stored number other than 0 reads as true; a missing value or one of another type brings def
// back by way of 1 or 0.
bool TSafeRegistry::ReadBool(const QString &name, bool def) { return ReadInteger(name, def ? 1 : 0) != 0; }

int32_t TSafeRegistry::ReadInteger(const QString &name, int32_t def)
{
    if (!m_open)
        return def;
    const auto v = m_store->value(m_path, name);
    // The size test has to come before the decode, which takes four bytes from the pointer. The
    // bytes 2A 00 00 00 give 42, and FF FF FF FF give -1.
    if (!v || v->type != platform::RegDword || v->data.size() != 4)
        return def;
    return qFromLittleEndian<int32_t>(v->data.constData());
}

QString TSafeRegistry::ReadString(const QString &name, const QString &def)
{
    if (!m_open)
        return def;
    const auto v = m_store->value(m_path, name);
    if (!v || (v->type != platform::RegSz && v->type != platform::RegExpandSz))
        return def;
    return v->text();
}

double TSafeRegistry::ReadDateTime(const QString &name, double def)
{
    if (!m_open)
        return def;
    const auto v = m_store->value(m_path, name);
    // Only RegBinary with exactly eight bytes is taken, which is stricter than ReadBinaryData.
    if (!v || v->type != platform::RegBinary || v->data.size() != 8)
        return def;
    const quint64 bits = qFromLittleEndian<quint64>(v->data.constData());
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// The whole double comes back; neither the day part nor the fraction is cut off.
double TSafeRegistry::ReadDate(const QString &name, double def) { return ReadDateTime(name, def); }
double TSafeRegistry::ReadTime(const QString &name, double def) { return ReadDateTime(name, def); }

int TSafeRegistry::ReadBinaryData(const QString &name, void *buffer, int bufSize)
{
    if (!m_open || !buffer || bufSize < 0)
        return 0;
    const auto v = m_store->value(m_path, name);
    // A shorter value is accepted and fills only the start of the buffer, so a caller can put a
    // default there first. An empty value returns 0 as well.
    if (!v || !isBinaryKind(v->type) || v->data.size() > bufSize)
        return 0;
    std::memcpy(buffer, v->data.constData(), size_t(v->data.size()));
    return int(v->data.size());
}

// The result is dropped here and in the writes below, but the text of a failure can still be read
// from ErrorString().
void TSafeRegistry::WriteBool(const QString &name, bool value) { PlainWriteBool(name, value); }
void TSafeRegistry::WriteInteger(const QString &name, int32_t value) { PlainWriteInteger(name, value); }
void TSafeRegistry::WriteString(const QString &name, const QString &value) { PlainWriteString(name, value); }
void TSafeRegistry::WriteDateTime(const QString &name, double value) { PlainWriteDateTime(name, value); }
void TSafeRegistry::WriteDate(const QString &name, double value) { PlainWriteDateTime(name, value); }
void TSafeRegistry::WriteTime(const QString &name, double value) { PlainWriteDateTime(name, value); }

bool TSafeRegistry::WriteBinaryData(const QString &name, const void *buffer, int size)
{
    return PlainWriteBinaryData(name, buffer, size);
}

QString TSafeRegistry::ReadPassword(const QString &name, const QString &def)
{
    // A missing value gives def, whereas a value that is there but cannot be decrypted gives empty
    // text further down.
    if (!m_open || !ValueExists(name))
        return def;
    if (m_clearSecrets) {
        if (const auto v = m_store->value(m_path, name); v && v->type == ClearSecretType)
            return v->text();
    }
    const QString stored = ReadString(name, QString());
    return platform::PasswordProtection::unprotect(m_store->path(), stored).value_or(QString());
}

void TSafeRegistry::WritePassword(const QString &name, const QString &value)
{
    PlainWritePassword(name, value);
}

bool TSafeRegistry::PlainWritePassword(const QString &name, const QString &value)
{
    if (!m_open)
        return false;
    // This comes before the test for an empty password, so a rehearsal stores that one as
    // ClearSecretType too and needs no key file.
    if (m_clearSecrets)
        return m_store->setValue(m_path, name, ClearSecretType, value.toUtf8());
    // Empty text needs no key, so a password can be removed even when the key file cannot be used.
    if (value.isEmpty())
        return PlainWriteString(name, value);
    // Never fall back to storing the password in the clear.
    const auto prot = platform::PasswordProtection::protect(m_store->path(), value);
    if (!prot) {
        m_error = QStringLiteral("the password key file cannot be used");
        return false;
    }
    return PlainWriteString(name, *prot);
}

bool TSafeRegistry::PlainWriteBool(const QString &name, bool value)
{
    return PlainWriteInteger(name, value ? 1 : 0);
}

// Writes through `write(store)` into the open key; the failure's text goes to `error`.
template <typename Write>
static bool writeValue(RegistryStore *store, bool open, QString &error, Write write)
{
    if (!open) {
        error = QStringLiteral("No registry key is open");
        return false;
    }
    if (!write(*store)) {
        error = store->errorString();
        return false;
    }
    // A success wipes the message of an earlier failure, so the text belongs to the latest write
    // made through here.
    if (!error.isEmpty())
        error.clear();
    return true;
}

bool TSafeRegistry::PlainWriteInteger(const QString &name, int32_t value)
{
    const Dword b(value);
    // The lambda runs before writeValue returns, so the bytes on the stack are still alive when
    // the store gets their address.
    return writeValue(m_store, m_open, m_error, [&](RegistryStore &s) {
        return s.setValue(m_path, name, platform::RegDword, b.bytes, qsizetype(sizeof b.bytes));
    });
}

bool TSafeRegistry::PlainWriteString(const QString &name, const QString &value)
{
    return writeValue(m_store, m_open, m_error,
                      [&](RegistryStore &s) { return s.setText(m_path, name, platform::RegSz, value); });
}

bool TSafeRegistry::PlainWriteDateTime(const QString &name, double value)
{
    const Double b(value);
    return writeValue(m_store, m_open, m_error, [&](RegistryStore &s) {
        return s.setValue(m_path, name, platform::RegBinary, b.bytes, qsizetype(sizeof b.bytes));
    });
}

bool TSafeRegistry::PlainWriteBinaryData(const QString &name, const void *buffer, int size)
{
    // A null buffer with size 0 is allowed and stores an empty value. The test runs before the one
    // for an open key, so a bad buffer is reported first.
    if (size < 0 || (size > 0 && !buffer)) {
        m_error = QStringLiteral("Invalid buffer");
        return false;
    }
    return writeValue(m_store, m_open, m_error, [&](RegistryStore &s) {
        return s.setValue(m_path, name, platform::RegBinary, static_cast<const char *>(buffer),
                          qsizetype(size));
    });
}

QString TSafeRegistry::ErrorString() const { return m_error; }
