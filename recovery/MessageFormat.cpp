/*
 * Copies the pattern character by character, putting the next argument in place of each "%s" or
 * "%d".
 */
#include "recovery/MessageFormat.h"

QString FormatMessage(const QString &pattern, std::initializer_list<QString> args)
{
    QString out;
    out.reserve(pattern.size() + 32);
    auto arg = args.begin();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // Placeholders left over stay as text: "%s of %d" with {"3"} gives "3 of %d".
        if (c == QLatin1Char('%') && i + 1 < pattern.size() && arg != args.end()
            && (pattern[i + 1] == QLatin1Char('s') || pattern[i + 1] == QLatin1Char('d'))) {
            out += *arg++;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}
