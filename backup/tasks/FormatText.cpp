/*
 * One left-to-right pass copies the format and swaps conversions for argument texts; inserted text
 * is not scanned again, so "%s" inside an argument stays literal.
 */
#include "backup/tasks/FormatText.h"

QString FormatText(const QString &format, const QStringList &args)
{
    QString out;
    out.reserve(format.size() + 32);
    int next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        if (format[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // A conversion: optional flags, width and precision, then s or d.
        qsizetype j = i + 1;
        while (j < format.size()
               && (format[j].isDigit() || format[j] == QLatin1Char('.') || format[j] == QLatin1Char('-')))
            ++j;
        if (j < format.size() && (format[j] == QLatin1Char('s') || format[j] == QLatin1Char('d'))
            && next < args.size()) {
            // Width and precision are skipped, not applied: "%.2d" with "7" gives "7".
            out += args[next++];
            i = j;
            continue;
        }
        // Copies just the percent sign; later rounds copy what follows, so "5% off" comes out
        // unchanged.
        out += c;
    }
    return out;
}
