#pragma once
// The outside signals that start tasks in a running instance: volumes mounted (removable-disk
// detection), folder changes (each task's watchers) and system-wide hot keys. Made once by the
// program shell at start-up; Rearm() after the tasks or settings were read again.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TMainData;

namespace platform {
class MountWatcher;
class X11HotKeyRegistrar;
struct MountedVolume;
} // namespace platform

class TEventStarts : public QObject
{
    Q_OBJECT
public:
    static constexpr int MainWindowHotKeyId = 9999;

    // `showMainWindow` restores and raises the main window (nothing without windows);
    // `report` shows a failure to the user.
    TEventStarts(TMainData &data, std::function<void()> showMainWindow,
                 std::function<void(const QString &)> report, QObject *parent = nullptr);
    ~TEventStarts() override;

    // Re-registers the task hot keys and the main window's, and rebuilds every task's watchers.
    void Rearm();
    // Registers the main window's hot key (after Preferences); false when it was refused.
    bool MainWindowHotKeysActivate();
    // A hot key with this identifier was pressed.
    void HotKeyPressed(int id);

signals:
    // A volume was mounted or unmounted (the task dialog's list of drives follows it).
    void volumesChanged();

private:
    void VolumeMounted(const platform::MountedVolume &volume);
    // Shows `text` unless it was the last thing shown (every store reload re-registers).
    void Report(const QString &text);

    TMainData &m_data;
    std::function<void()> m_showMainWindow;
    std::function<void(const QString &)> m_report;
    std::unique_ptr<platform::MountWatcher> m_mounts;
    std::unique_ptr<platform::X11HotKeyRegistrar> m_hotKeys;
    QString m_lastReport;
};

// What every Brackenhold program needs for starts (brackenholdctl too): the required-disk check
// of the start procedure.
void InstallEventStartServices();
