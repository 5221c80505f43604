#pragma once
// Removable-disk detection ("SmartDetect"): a task starts when its disk is mounted, and can
// refuse every start while the disk is absent. A "drive letter" here is the volume's mount
// point; label and serial come from the file system (platform/VolumeIdentity.h).

#include <QString>

class TMainData;
class TTask;

namespace platform {
struct MountedVolume;
}

// The matching rule, applied to one drive: each criterion that is filled in must equal the
// drive's value (the drive-letter criterion with its trailing "/" removed).
bool SmartDetectMatches(const QString &letterCriterion, const QString &labelCriterion,
                        const QString &serialCriterion, const QString &letter, const QString &label,
                        const QString &serial);

// Reads the arrived volume's label and serial once and offers them to every task in list order.
void MediaArrived(TMainData &data, const platform::MountedVolume &volume);
// The arrival rule of one task: an idle task with SmartDetectUse whose criteria match starts
// (through StartScheduled) 100 ms later. True when it matched.
bool OnMediaArrival(TMainData &data, TTask &task, const QString &letter, const QString &label,
                    const QString &serial);
// True when SmartDetectUse and SmartDetectNoMediaNoRun are both set and no mounted volume
// matches the task's criteria.
bool RequiredMediaMissing(const TTask &task);
