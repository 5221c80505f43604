/*
 * Converts between typed settings and the raw bytes of the store, keeping numbers little-endian on
 * any machine. Readers check type, size or both before decoding and otherwise return the caller's
 * default; writers encode the value and pass on the result of setValue. A 32-bit number can be
 * stored as a DWORD or as binary, and the two are not interchangeable: ReadInteger insists on the
 * DWORD type, while ReadDwordBinary looks only at the size.
 */
#include "recovery/RecoveryRegistry.h"

#include "platform/RegistryStore.h"

#include <QtEndian>

#include <cstring>

namespace recovery {

using platform::RegistryStore;

QString ProductKey() { return QStringLiteral("Software\\Zelvanto\\Digital Thimbleshore Professional\\3.0"); }

QString EngineRootKey() { return QStringLiteral("\\Software\\Zelvanto\\Digital Thimbleshore Professional"); }

// `sub` comes without a leading backslash, as one is added here.
QString KeyOf(const QString &sub) { return ProductKey() + QLatin1Char('\\') + sub; }

int32_t ReadInteger(RegistryStore &s, const QString &key, const QString &name, int32_t def)
{
    const auto v = s.value(key, name);
    if (!v || v->type != platform::RegDword || v->data.size() != 4)
        return def;
    // The size test above keeps this read in bounds. Bytes 01 02 00 00 give 513.
    return qFromLittleEndian<int32_t>(v->data.constData());
}

bool ReadBool(RegistryStore &s, const QString &key, const QString &name, bool def)
{
    const auto v = s.value(key, name);
    if (!v || v->type != platform::RegDword || v->data.size() != 4)
        return def;
    // Any non-zero number counts as true, though WriteBool stores just 0 or 1.
    return qFromLittleEndian<int32_t>(v->data.constData()) != 0;
}

QString ReadString(RegistryStore &s, const QString &key, const QString &name, const QString &def)
{
    const auto v = s.value(key, name);
    if (!v || (v->type != platform::RegSz && v->type != platform::RegExpandSz))
        return def;
    return v->text();
}

double ReadDoubleBinary(RegistryStore &s, const QString &key, const QString &name, double def)
{
    const auto v = s.value(key, name);
    if (!v || v->data.size() != 8)
        return def;
    const quint64 bits = qFromLittleEndian<quint64>(v->data.constData());
    double d;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

uint32_t ReadDwordBinary(RegistryStore &s, const QString &key, const QString &name, uint32_t def)
{
    const auto v = s.value(key, name);
    if (!v || v->data.size() != 4)
        return def;
    return qFromLittleEndian<uint32_t>(v->data.constData());
}

static QByteArray dword(uint32_t value)
{
    QByteArray b(4, '\0');
    qToLittleEndian<uint32_t>(value, b.data());
    return b;
}

bool WriteInteger(RegistryStore &s, const QString &key, const QString &name, int32_t value)
{
    // Negative values survive the cast: -1 is stored as FF FF FF FF and read back as -1.
    return s.setValue(key, name, platform::RegDword, dword(static_cast<uint32_t>(value)));
}

bool WriteBool(RegistryStore &s, const QString &key, const QString &name, bool value)
{
    return s.setValue(key, name, platform::RegDword, dword(value ? 1 : 0));
}

bool WriteString(RegistryStore &s, const QString &key, const QString &name, const QString &value)
{
    return s.setValue(key, name, platform::RegSz, value.toUtf8());
}

bool WriteDoubleBinary(RegistryStore &s, const QString &key, const QString &name, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray b(8, '\0');
    qToLittleEndian<quint64>(bits, b.data());
    return s.setValue(key, name, platform::RegBinary, b);
}

bool WriteDwordBinary(RegistryStore &s, const QString &key, const QString &name, uint32_t value)
{
    return s.setValue(key, name, platform::RegBinary, dword(value));
}

} // namespace recovery
