/*
 * Turns byte counts into display text, with integer division rounding units down, and computes
 * block-rounded file sizes.
 */
#include "recovery/gui/SizeText.h"

#include "recovery/RecoveryDrive.h"

#include "common/Language.h"

QString SizeWithUnit(qint64 bytes)
{
    if (bytes < 1024)
        return ThousandsText(bytes);
    if (bytes < 2097152)
        return ThousandsText(bytes / 1024) + QStringLiteral(" KB");
    if (bytes < 2147483648LL)
        return ThousandsText(bytes / 1048576) + QStringLiteral(" MB");
    return ThousandsText(bytes / 1073741824LL) + QStringLiteral(" GB");
}

QString SizeWithBytes(qint64 bytes)
{
    return SizeWithUnit(bytes) + QStringLiteral(" (") + ThousandsText(bytes) + QLatin1Char(' ')
           + LangStr("bytes", "strBytes") + QLatin1Char(')');
}

qint64 SizeOnDisk(qint64 bytes)
{
    if (bytes <= 0)
        return 0;
    // Adding 4095 first makes the division round up: 1 gives 4096, 4096 stays, 4097 gives 8192.
    return (bytes + 4095) / 4096 * 4096;
}
