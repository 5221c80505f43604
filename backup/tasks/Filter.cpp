#include "backup/tasks/Filter.h"

#include "common/DateTimeUtils.h"

TTaskFilterItem::TTaskFilterItem()
{
    const QDateTime now = QDateTime::currentDateTime();
    dtDateBetweenStart = DateTimeFromQDateTime(now.addMonths(-12));
    dtDateBetweenEnd = DateTimeFromQDateTime(now);
    dtTimeBetweenStart = DateTimeFromQDateTime(now.addSecs(-12 * 3600));
    dtTimeBetweenEnd = dtDateBetweenEnd;
}
