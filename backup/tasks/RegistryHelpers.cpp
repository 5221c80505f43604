/*
 * Reads and writes the values of one registry key at a time, and keeps numbered list sub-keys in
 * order. KeyReader::Load takes all values of a key from the store at once, and the Read methods
 * answer from that copy. KeyWriter holds a KeyReader as its picture of the open key and passes a
 * value on to TSafeRegistry when it differs from that picture. Open or UseOpenKey must therefore
 * come before the first write.
 */
#include "backup/tasks/RegistryHelpers.h"

#include "backup/config/SafeRegistry.h"
#include "platform/PasswordProtection.h"
#include "platform/RegistryStore.h"

#include <QtEndian>

#include <cstring>

#include <algorithm>

namespace taskreg {

QString Absolute(const QString &key)
{
    return key.startsWith(QLatin1Char('\\')) ? key : QLatin1Char('\\') + key;
}

QString Join(const QString &key, const QString &sub)
{
    QString k = Absolute(key);
    // All trailing separators go, so the root "\" shrinks to empty text and joining "Tasks" to it
    // gives "\Tasks", not "\\Tasks".
    while (k.endsWith(QLatin1Char('\\')))
        k.chop(1);
    if (sub.startsWith(QLatin1Char('\\')))
        return k + sub;
    return k + QLatin1Char('\\') + sub;
}

bool OpenForRead(TSafeRegistry &reg, const QString &key)
{
    reg.CloseKey();
    return reg.OpenKeyReadOnly(Absolute(key));
}

bool OpenListForWrite(TSafeRegistry &reg, const QString &key, int count)
{
    // The key stays open on success, because WriteRecord goes on to write the list's own values
    // into it. With a count of 0 every sub-key is deleted.
    reg.CloseKey();
    if (!reg.OpenKey(Absolute(key), true))
        return false;
    const QStringList subs = reg.GetKeyNames();
    for (const QString &name : subs) {
        bool ok = false;
        const int n = name.toInt(&ok);
        // Only the plain decimal names "1".."count" are item keys ("01" is not).
        if (!ok || n < 1 || n > count || name != QString::number(n))
            reg.DeleteKey(name);
    }
    return true;
}

QStringList ListItemKeys(TSafeRegistry &reg, const QString &key)
{
    if (!OpenForRead(reg, key))
        return {};
    // Sorting by number puts "10", "2", "x", "1" in the order 1, 2, 10, x; a text sort would put
    // 10 before 2. A name that does not parse as an unsigned number, such as "-1", counts as
    // non-numeric.
    const QStringList names = reg.GetKeyNames();
    struct Item
    {
        bool numeric;
        qulonglong number;
        int order;
        QString name;
    };
    std::vector<Item> items;
    items.reserve(size_t(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        bool ok = false;
        const qulonglong n = names[i].toULongLong(&ok);
        items.push_back({ok, n, i, names[i]});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        if (a.numeric != b.numeric)
            return a.numeric;
        if (a.numeric && a.number != b.number)
            return a.number < b.number;
        return a.order < b.order;
    });
    QStringList result;
    for (const Item &it : items)
        result << it.name;
    return result;
}

void KeyReader::Load(const QString &key)
{
    // Goes straight to the store, so the key open in the registry object stays as it is. The index
    // holds positions in m_values, so both must be replaced together.
    m_values = m_reg.Store().values(platform::RegistryStore::normalizeKey(key));
    m_index.clear();
    m_index.reserve(m_values.size());
    for (int i = 0; i < m_values.size(); ++i)
        m_index.insert(platform::RegistryStore::foldName(m_values[i].name), i);
}

void KeyReader::LoadOpenKey()
{
    if (m_reg.HasOpenKey()) {
        Load(m_reg.CurrentPath());
    } else {
        // Without this, values of a key loaded earlier would still be answered.
        m_values.clear();
        m_index.clear();
    }
}

// Names are folded before the lookup, so case does not matter. The pointer leads into m_values and
// holds only until the next load.
const platform::RegValue *KeyReader::Find(const QString &name) const
{
    const auto it = m_index.constFind(platform::RegistryStore::foldName(name));
    return it == m_index.constEnd() ? nullptr : &m_values[*it];
}

bool KeyReader::ReadBool(const QString &name, bool def) const { return ReadInteger(name, def ? 1 : 0) != 0; }

int32_t KeyReader::ReadInteger(const QString &name, int32_t def) const
{
    const platform::RegValue *v = Find(name);
    // The size is tested as well as the type, since the conversion below reads exactly four bytes.
    if (!v || v->type != platform::RegDword || v->data.size() != 4)
        return def;
    return qFromLittleEndian<int32_t>(v->data.constData());
}

QString KeyReader::ReadString(const QString &name, const QString &def) const
{
    const platform::RegValue *v = Find(name);
    if (!v || (v->type != platform::RegSz && v->type != platform::RegExpandSz))
        return def;
    return v->text();
}

double KeyReader::ReadDateTime(const QString &name, double def) const
{
    const platform::RegValue *v = Find(name);
    if (!v || v->type != platform::RegBinary || v->data.size() != 8)
        return def;
    // The bytes are turned into a 64-bit integer first, which settles the byte order, and the bits
    // are then copied unchanged into the double.
    const quint64 bits = qFromLittleEndian<quint64>(v->data.constData());
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

int KeyReader::ReadBinaryData(const QString &name, void *buffer, int bufSize) const
{
    const platform::RegValue *v = Find(name);
    // A value larger than the buffer is refused whole, while a shorter one is copied and its
    // length returned. Callers that need an exact size compare the result, as RecordTable::Word
    // does with 2.
    if (!v || !buffer || v->type == platform::RegSz || v->type == platform::RegExpandSz
        || v->type == platform::RegDword || v->data.size() > bufSize)
        return 0;
    std::memcpy(buffer, v->data.constData(), size_t(v->data.size()));
    return int(v->data.size());
}

QString KeyReader::ReadPassword(const QString &name, const QString &def) const
{
    if (!Find(name))
        return def;
    const QString stored = ReadString(name, QString());
    // The default covers only a missing value; one that cannot be unprotected gives an empty
    // password.
    return platform::PasswordProtection::unprotect(m_reg.Store().path(), stored).value_or(QString());
}

bool KeyWriter::Open(const QString &key)
{
    m_reg.CloseKey();
    const bool ok = m_reg.OpenKey(Absolute(key), true);
    // Taken after the open, so that Same compares with the new key and not the one before.
    m_current.LoadOpenKey();
    return ok;
}

void KeyWriter::UseOpenKey() { m_current.LoadOpenKey(); }

bool KeyWriter::Same(const QString &name, uint32_t type, const QByteArray &data) const
{
    const platform::RegValue *v = m_current.Find(name);
    // Find ignores case, so the exact name is compared too and a name stored in other case is
    // written again. Writes do not update m_current, so a name is to be written once per opening.
    return v && v->type == type && v->data == data && v->name == name;
}

void KeyWriter::WriteBool(const QString &name, bool value) { WriteInteger(name, value ? 1 : 0); }

void KeyWriter::WriteInteger(const QString &name, int32_t value)
{
    // Same bytes as ReadInteger expects: 1 becomes 01 00 00 00.
    QByteArray data(4, '\0');
    qToLittleEndian<int32_t>(value, data.data());
    if (!Same(name, platform::RegDword, data))
        m_reg.WriteInteger(name, value);
}

void KeyWriter::WriteString(const QString &name, const QString &value)
{
    if (!Same(name, platform::RegSz, value.toUtf8()))
        m_reg.WriteString(name, value);
}

void KeyWriter::WriteDateTime(const QString &name, double value)
{
    QByteArray data(8, '\0');
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    qToLittleEndian<quint64>(bits, data.data());
    if (!Same(name, platform::RegBinary, data))
        m_reg.WriteDateTime(name, value);
}

void KeyWriter::WriteBinaryData(const QString &name, const void *buffer, int size)
{
    if (!Same(name, platform::RegBinary, QByteArray(static_cast<const char *>(buffer), size)))
        m_reg.WriteBinaryData(name, buffer, size);
}

void KeyWriter::WritePassword(const QString &name, const QString &value)
{
    // Kept when it already holds this password in the protected form (an empty password is
    // stored as empty text); a plain stored value is always rewritten protected.
    const platform::RegValue *v = m_current.Find(name);
    if (v && v->type == platform::RegSz && v->name == name) {
        const QString stored = v->text();
        if (value.isEmpty() ? stored.isEmpty()
                            : platform::PasswordProtection::isProtected(stored)
                                  && m_current.ReadPassword(name, QString()) == value)
            return;
    }
    m_reg.WritePassword(name, value);
}

} // namespace taskreg
