#pragma once
// Typed access to the recovery program's part of the settings store. Reads take a default and
// never fail: a value of the wrong type or size reads as the default, as a failed typed read
// does on the original store. Writes report success.

#include <QString>

#include <cstdint>

namespace platform {
class RegistryStore;
}

namespace recovery {

// The program's product key, and the root the engine is given (the same without the version).
QString ProductKey();
QString EngineRootKey();
QString KeyOf(const QString &sub); // ProductKey() + "\" + sub

int32_t ReadInteger(platform::RegistryStore &s, const QString &key, const QString &name, int32_t def);
bool ReadBool(platform::RegistryStore &s, const QString &key, const QString &name, bool def);
QString ReadString(platform::RegistryStore &s, const QString &key, const QString &name, const QString &def);
// An 8-byte binary value holding a little-endian double; def when missing or of another size.
double ReadDoubleBinary(platform::RegistryStore &s, const QString &key, const QString &name, double def);
// A 4-byte binary value; def when missing or of another size.
uint32_t ReadDwordBinary(platform::RegistryStore &s, const QString &key, const QString &name, uint32_t def);

bool WriteInteger(platform::RegistryStore &s, const QString &key, const QString &name, int32_t value);
bool WriteBool(platform::RegistryStore &s, const QString &key, const QString &name, bool value);
bool WriteString(platform::RegistryStore &s, const QString &key, const QString &name, const QString &value);
bool WriteDoubleBinary(platform::RegistryStore &s, const QString &key, const QString &name, double value);
bool WriteDwordBinary(platform::RegistryStore &s, const QString &key, const QString &name, uint32_t value);

} // namespace recovery
