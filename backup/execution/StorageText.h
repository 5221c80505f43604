#pragma once
// The messages of the storages: texts in the current language, looked up once per language
// file and thread (the copy rules ask for some of them on every file), and the "%s"/"%d"
// formatting of the language files.

#include <QString>
#include <QStringList>

#include <cstdint>

// `def` and `key` are literals: the cache is keyed by the key's address.
QString StorageText(const char *def, const char *key);
QString StorageFormat(const QString &format, const QStringList &values);
inline QString StorageNumber(int64_t value) { return QString::number(value); }
