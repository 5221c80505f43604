#pragma once
// A task's stored values as show prints them and set reads them: one line per value,
// "SubKey\Name = text", where the sub-key path is relative to the task's own key.

#include "platform/RegistryStore.h"

#include <QString>

class TTask;

struct TCtlTaskValue
{
    QString subKey; // relative to the task's key; empty for the key itself
    platform::RegValue value;

    QString Path() const { return subKey.isEmpty() ? value.name : subKey + QLatin1Char('\\') + value.name; }
};

// Every value the task's save writes, in key order.
QList<TCtlTaskValue> TaskValues(const TTask &task);
// The value as show prints it (protected values masked).
QString ShowValue(const platform::RegValue &value);
// `text` as a value of the kind of `like`; false with the reason when it cannot be one.
bool ParseValue(const QString &text, const platform::RegValue &like, platform::RegValue *out, QString *why);
