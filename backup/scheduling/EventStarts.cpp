/*
 * Turns mounted volumes, folder changes and hot keys into task starts while the program runs. The
 * constructor builds the mount watcher and the key registrar, publishes the registrar and then
 * calls Rearm, which goes over the tasks and can be repeated after a reload. Mounts go on to
 * MediaArrived and pressed task keys to StartById. Refused keys end in Report, which drops a text
 * equal to the last one shown.
 */
#include "backup/scheduling/EventStarts.h"

#include "backup/config/Settings.h"
#include "backup/scheduling/MediaDetection.h"
#include "backup/scheduling/Scheduler.h"
#include "backup/scheduling/TaskFoldersMonitor.h"
#include "backup/scheduling/TaskStart.h"
#include "backup/tasks/MainData.h"
#include "common/Language.h"
#include "platform/HotKeyRegistrar.h"
#include "platform/MountWatcher.h"
#include "platform/X11HotKeyRegistrar.h"

#include <cstdio>

void InstallEventStartServices() { SetRequiredDiskMissingCheck(RequiredMediaMissing); }

TEventStarts::TEventStarts(TMainData &data, std::function<void()> showMainWindow,
                           std::function<void(const QString &)> report, QObject *parent)
    : QObject(parent)
    , m_data(data)
    , m_showMainWindow(std::move(showMainWindow))
    , m_report(std::move(report))
    , m_mounts(std::make_unique<platform::MountWatcher>())
    , m_hotKeys(std::make_unique<platform::X11HotKeyRegistrar>())
{
    // An inactive watcher costs only the disk detection: the folder watchers and hot keys below
    // are still set up.
    if (!m_mounts->isActive())
        std::fprintf(stderr, "brackenhold: removable-disk detection is off: %s\n",
                     qPrintable(m_mounts->errorString()));
    connect(m_mounts.get(), &platform::MountWatcher::volumeMounted, this, &TEventStarts::VolumeMounted);
    connect(m_mounts.get(), &platform::MountWatcher::volumeMounted, this, &TEventStarts::volumesChanged);
    connect(m_mounts.get(), &platform::MountWatcher::volumeUnmounted, this, &TEventStarts::volumesChanged);
    InstallFoldersMonitor(); // tasks read again re-arm their watchers
    // Must come before Rearm, because MainWindowHotKeysActivate reaches the registrar through
    // instance().
    platform::HotKeyRegistrar::setInstance(m_hotKeys.get());
    m_hotKeys->setActivationHandler([this](int id) { HotKeyPressed(id); });
    Rearm();
}

TEventStarts::~TEventStarts()
{
    // Members are destroyed after this body, so the shared pointer is withdrawn while m_hotKeys
    // still exists.
    platform::HotKeyRegistrar::setInstance(nullptr);
    TTask::FoldersMonitorRearm = nullptr;
    for (const auto &t : m_data.Tasks())
        StopMonitoring(*t);
}

void TEventStarts::VolumeMounted(const platform::MountedVolume &volume) { MediaArrived(m_data, volume); }

void TEventStarts::Rearm()
{
    for (const auto &t : m_data.Tasks())
        if (!t->Running && !t->Editing)
            StartMonitoring(*t);
    const QStringList failures = m_data.RegisterTaskHotKeys();
    // The activation stands on the left of && on purpose: on the right it would be skipped
    // whenever a task key had failed.
    if (MainWindowHotKeysActivate() && failures.isEmpty())
        m_lastReport.clear(); // all is well again: a later failure is news
    if (failures.isEmpty())
        return;
    // One message for all of them; without a display it says why none can be had.
    QString text = failures.first();
    if (!m_hotKeys->isAvailable())
        text += QStringLiteral(" (%1)").arg(m_hotKeys->unavailableReason());
    else if (failures.size() > 1)
        text += QStringLiteral(" (%1 hot keys)").arg(failures.size());
    Report(text);
}

void TEventStarts::Report(const QString &text)
{
    if (!m_report || text == m_lastReport)
        return;
    m_lastReport = text;
    m_report(text);
}

bool TEventStarts::MainWindowHotKeysActivate()
{
    platform::HotKeyRegistrar &registrar = platform::HotKeyRegistrar::instance();
    // The old registration goes first, so that a key changed or switched off in the settings does
    // not stay active. Having no key to register counts as success.
    registrar.unregisterHotKey(MainWindowHotKeyId);
    const uint16_t code = Settings().StartupHotKey.load();
    if (!Settings().StartupHotKeyUse.load() || code == 0)
        return true;
    uint32_t key = 0, mods = 0;
    platform::HotKeyRegistrar::splitShortcut(code, &key, &mods);
    if (registrar.registerHotKey(MainWindowHotKeyId, key, mods))
        return true;
    QString text =
        LangStr(QStringLiteral("Hoy key registering failed!"), QStringLiteral("strTaskPropHotKeyRegFail"));
    if (!m_hotKeys->isAvailable())
        text += QStringLiteral(" (%1)").arg(m_hotKeys->unavailableReason());
    Report(text);
    return false;
}

void TEventStarts::HotKeyPressed(int id)
{
    if (id == MainWindowHotKeyId) {
        if (m_showMainWindow)
            m_showMainWindow();
        return;
    }
    TTask *task = m_data.TaskForHotKey(id);
    if (!task)
        return;
    // Read before the start, which can run the event loop; the collection may be reloaded there
    // and the pointer no longer be valid.
    const bool toFront = task->HotKeyBringToFront;
    StartById(m_data, task->ID, true);
    if (toFront && m_showMainWindow)
        m_showMainWindow();
}
