/*
 * Opens the settings store, loads its tasks and gives the commands one place to find, save and
 * announce them. The constructor decides whether a session is usable: m_data stays set only when
 * the store opened and read undamaged, and in the other cases m_exitCode already holds the status
 * to return. Lookups record their failures in the same m_exitCode, so a caller that gets no task
 * returns ExitCode() without printing more.
 */
#include "CtlSession.h"

#include "CtlCommand.h"

#include "backup/config/Settings.h"
#include "backup/shell/StoreChangeNotice.h"

#include <cstdio>

TCtlSession::TCtlSession(bool writes, TMainData::Remembering remembering)
    : m_store(platform::RegistryStore::threadDefault())
{
    if (m_store.isDamaged()) {
        m_exitCode = ReportDamagedStore(m_store, writes);
        return;
    }
    if (!m_store.isOpen()) {
        m_exitCode = Fail(1, QStringLiteral("cannot open the settings store %1: %2")
                                 .arg(m_store.path(), m_store.errorString()));
        return;
    }
    LoadSettings();
    // m_data works through this object, so it is built first; the members are declared in the
    // order that destroys m_data before m_reg.
    m_reg = std::make_unique<TSafeRegistry>(&m_store);
    m_data = std::make_unique<TMainData>(m_reg.get());
    m_data->LoadAll(remembering);
    // Tasks read from a damaged file may miss their settings: none of them is used.
    if (m_store.isDamaged()) {
        m_exitCode = ReportDamagedStore(m_store, writes);
        m_data.reset();
    }
}

int TCtlSession::Fail(int code, const QString &text)
{
    std::fprintf(stderr, "brackenholdctl: %s\n", qPrintable(text));
    return code;
}

TTask *TCtlSession::Find(const QString &idOrName)
{
    if (!IsOpen())
        return nullptr;
    // An ID wins over a name: a name is compared only when no task has this ID.
    if (TTask *t = m_data->FindById(idOrName)) {
        m_data->Track(t);
        return t;
    }
    TTask *found = nullptr;
    for (const auto &t : m_data->Tasks()) {
        if (t->Name != idOrName)
            continue;
        // The scan goes on after the first match, because only a second one shows that the name is
        // ambiguous.
        if (found) {
            m_exitCode = Fail(2, QStringLiteral("several tasks are named \"%1\": give the ID").arg(idOrName));
            return nullptr;
        }
        found = t.get();
    }
    if (!found)
        m_exitCode = Fail(2, QStringLiteral("no task with the ID or name \"%1\"").arg(idOrName));
    else
        m_data->Track(found);
    return found;
}

QList<TTask *> TCtlSession::FindAll(const QStringList &idsOrNames)
{
    QList<TTask *> tasks;
    for (const QString &arg : idsOrNames) {
        TTask *task = Find(arg);
        // One miss drops the tasks already found, so "A B" with B unknown acts on neither.
        if (!task)
            return {};
        tasks << task;
    }
    return tasks;
}

int TCtlSession::Save()
{
    if (!m_data->SaveAll())
        return m_exitCode = Fail(1, QStringLiteral("settings not saved: %1").arg(m_data->ErrorString()));
    Announce();
    return 0;
}

void TCtlSession::Announce()
{
    QString error;
    // The change is already stored here, so Fail only prints the notice and its code is dropped.
    if (!NotifyRunningInstanceOfStoreChange(&error))
        Fail(0, QStringLiteral(
                    "saved, but the running Brackenhold did not answer (%1); it takes the change when it "
                    "starts again")
                    .arg(error));
}
