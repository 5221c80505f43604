#include "backup/tasks/Task.h"

#include "common/DateTimeUtils.h"
#include "common/Language.h"

#include <QTimer>

TTaskProgress (*TTask::WorkerProgress)(const TTaskThread *worker) = nullptr;
std::shared_ptr<TTaskLogger> (*TTask::CreateLogger)(TTask *task) = nullptr;
void (*TTask::FoldersMonitorRearm)(TTask *task) = nullptr;

TTask::TTask()
    : Name(LangStr(QStringLiteral("Untitled"), QStringLiteral("strUntitled")))
    , ID(NewId())
    , Created(NowDateTime())
    , DelayTimer(std::make_unique<QTimer>())
{
    DelayTimer->setSingleShot(true);
    DelayTimer->setInterval(1000);
    ScheduledAlerts.StartBalloon = true;
    ScheduledAlerts.DiskSpanDialog = true;
    ScheduledAlerts.DiskSpanBalloon = true;
    ScheduledAlerts.ErrorBalloon = true;
    ScheduledAlerts.WarningBalloon = true;
    ScheduledAlerts.FinishBalloon = true;
    ManualAlerts.DiskSpanDialog = true;
    ManualAlerts.DiskSpanBalloon = true;
    ManualAlerts.ErrorBalloon = true;
    ManualAlerts.WarningBalloon = true;
    ManualAlerts.FinishBalloon = true;
    SilentAlerts.FileBalloon = true;
    SilentAlerts.DiskSpanBalloon = true;
    if (CreateLogger)
        Logger = CreateLogger(this);
}

TTask::~TTask() = default;
