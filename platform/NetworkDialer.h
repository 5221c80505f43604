#pragma once
// Dial-up entries on this platform are NetworkManager connections driven through `nmcli`
// (started without a shell). Without nmcli there are no entries and dialling fails.

#include <QString>
#include <QStringList>

namespace platform {

QStringList dialEntries();
bool dialEntryActive(const QString &name);
// Brings the connection up and waits for nmcli (at most `timeoutMs`).
bool dialEntryUp(const QString &name, int timeoutMs = 90000);

} // namespace platform
