/*
 * Decides which tasks belong to a disk, both when one is mounted and when a start depends on one.
 * An arrival passes from MediaArrived to OnMediaArrival for each task, which sets a short timer
 * that ends in StartScheduled. RequiredMediaMissing instead tries the volumes mounted at that
 * moment. Both paths compare through SmartDetectMatches.
 */
#include "backup/scheduling/MediaDetection.h"

#include "backup/scheduling/Scheduler.h"
#include "backup/tasks/MainData.h"
#include "platform/MountedVolumes.h"
#include "platform/VolumeIdentity.h"

#include <QTimer>

namespace {

// "/media/disk/" becomes "/media/disk", while a lone "/" is kept because the loop stops at one
// character.
QString withoutTrailingSlash(QString p)
{
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

bool matchesVolume(const TTask &task, const platform::MountedVolume &volume)
{
    // Label and serial are read only when a criterion needs them.
    platform::VolumeIdentity id;
    if (!task.SmartDetectVolumeInfo.isEmpty() || !task.SmartDetectSerialNumber.isEmpty())
        id = platform::readVolumeIdentity(volume);
    // If the identity was not read, label and serial are empty here, which does not matter:
    // SmartDetectMatches looks at them only when their criterion is filled in.
    return SmartDetectMatches(task.SmartDetectDriveLetter, task.SmartDetectVolumeInfo,
                              task.SmartDetectSerialNumber, volume.mountPoint, id.label, id.serial);
}

} // namespace

bool SmartDetectMatches(const QString &letterCriterion, const QString &labelCriterion,
                        const QString &serialCriterion, const QString &letter, const QString &label,
                        const QString &serial)
{
    bool match = letterCriterion.isEmpty() || withoutTrailingSlash(letterCriterion) == letter;
    if (!labelCriterion.isEmpty())
        match = labelCriterion == label;
    if (!serialCriterion.isEmpty())
        match = serialCriterion == serial;
    return match;
}

void MediaArrived(TMainData &data, const platform::MountedVolume &volume)
{
    const platform::VolumeIdentity id = platform::readVolumeIdentity(volume);
    std::vector<TTask *> tasks;
    for (const auto &t : data.Tasks())
        tasks.push_back(t.get());
    for (TTask *t : tasks)
        if (data.IndexOf(t) >= 0)
            OnMediaArrival(data, *t, volume.mountPoint, id.label, id.serial);
}

bool OnMediaArrival(TMainData &data, TTask &task, const QString &letter, const QString &label,
                    const QString &serial)
{
    // A task that is busy or flagged with an error misses this arrival; nothing is queued for
    // later.
    if (task.ErrorFlag || task.Running || task.Worker || !task.SmartDetectUse)
        return false;
    if (!SmartDetectMatches(task.SmartDetectDriveLetter, task.SmartDetectVolumeInfo,
                            task.SmartDetectSerialNumber, letter, label, serial))
        return false;
    // The short wait lets the rest of the arrival settle; the task is found again by its ID
    // because the collection may have been reloaded meanwhile.
    const QString id = task.ID;
    TMainData *d = &data;
    QTimer::singleShot(100, [d, id] {
        // Going through StartScheduled means that a disabled scheduler also holds back starts by
        // disk.
        if (TTask *t = d->FindById(id))
            StartScheduled(*t);
    });
    return true;
}

bool RequiredMediaMissing(const TTask &task)
{
    if (!task.SmartDetectUse || !task.SmartDetectNoMediaNoRun)
        return false;
    // One matching volume is enough; with no volume mounted at all the loop falls through and the
    // disk counts as missing.
    for (const platform::MountedVolume &v : platform::mountedVolumes())
        if (matchesVolume(task, v))
            return false;
    return true;
}
