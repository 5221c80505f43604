#include "backup/tasks/ScheduleItem.h"

#include "common/DateTimeUtils.h"

TTaskScheduleItem::TTaskScheduleItem()
{
    OnceRunDate = DateTimeFromQDateTime(QDateTime::currentDateTime().addMonths(1));
}
