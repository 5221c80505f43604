/*
 * Decides which files found by a scan are let through. The constructor prepares the name masks and
 * the age limit once, and Passes then runs its tests for an element, leaving at the first that
 * fails. The settings and formats are held by reference and must outlive the filter. Later changes
 * to the switches, dates and sizes take effect at once, while the masks and age limit stay as
 * constructed.
 */
#include "recovery/ScanFilters.h"

#include "recovery/BaseElement.h"
#include "recovery/FileFormats.h"
#include "recovery/RecoverySettings.h"

#include "common/DateTimeUtils.h"

TScanFilters::TScanFilters(const TRecoverySettings &settings, const TDataStorage &formats, double now)
    : m_settings(settings)
    , m_formats(formats)
{
    if (settings.RecoveryFilesNameUse) {
        if (settings.RecoveryFilesName.trimmed() == QLatin1String("*.*")) {
            // As a wildcard, *.* would demand a dot and reject a name such as README, so it is
            // treated as matching everything.
            m_matchAll = true;
        } else {
            for (const QString &mask : SplitMasks(settings.RecoveryFilesName)) {
                m_masks.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask),
                                                  QRegularExpression::CaseInsensitiveOption));
            }
        }
    }
    if (settings.RecoveryFilesAgeUse)
        m_ageLimit = AgeLimit(now, settings.RecoveryFilesAgeCount, settings.RecoveryFilesAgeType);
}

// For example, a*.txt; "b;c.doc" gives a*.txt and b;c.doc. The quotes are dropped, empty pieces
// are skipped, and an unclosed quote extends to the end of the text.
QStringList TScanFilters::SplitMasks(const QString &text)
{
    QStringList out;
    QString piece;
    bool quoted = false;
    auto flush = [&] {
        const QString t = piece.trimmed();
        if (!t.isEmpty())
            out.append(t);
        piece.clear();
    };
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(';') && !quoted)
            flush();
        else
            piece += c;
    }
    flush();
    return out;
}

// Works in days: with now at 100.5, 12 hours (unit 1) give 100.0. Months and years vary in length
// and go through the calendar.
double TScanFilters::AgeLimit(double now, int count, int unit)
{
    switch (unit) {
    case 0: return now - count / 1440.0;
    case 1: return now - count / 24.0;
    case 2: return now - count;
    case 3: return now - 7.0 * count;
    case 4:
    case 5: {
        const QDateTime t = QDateTimeFromDateTime(now);
        if (!t.isValid())
            return now;
        return DateTimeFromQDateTime(unit == 4 ? t.addMonths(-count) : t.addYears(-count));
    }
    default: return now;
    }
}

bool TScanFilters::NamePasses(const QString &engineName) const
{
    // A searched extension is enough by itself; the masks can only admit further names, not narrow
    // this choice.
    if (m_formats.IsExtensionSearched(FileNameExtension(engineName).toUpper()))
        return true;
    if (!m_settings.RecoveryFilesNameUse)
        return false;
    if (m_matchAll)
        return true;
    for (const QRegularExpression &re : m_masks) {
        if (re.match(engineName).hasMatch())
            return true;
    }
    return false;
}

bool TScanFilters::Passes(const TBaseElement &e) const
{
    if (!NamePasses(e.EngineName()))
        return false;
    const double created = e.Created();
    if (m_settings.RecoveryFilesCreatedDateUse
        && (created < m_settings.RecoveryFilesCreatedDateFrom
            || created > m_settings.RecoveryFilesCreatedDateTo))
        return false;
    if (m_settings.RecoveryFilesAgeUse && created < m_ageLimit)
        return false;
    if (m_settings.RecoveryFilesSizeUse) {
        static const int64_t units[] = {1, 1024, 1048576};
        const int type = qBound(0, m_settings.RecoveryFilesSizeType, 2);
        // Widened before multiplying, because 4096 units of 1048576 bytes are 4294967296, too much
        // for 32 bits.
        const int64_t limit = int64_t(m_settings.RecoveryFilesSizeCount) * units[type];
        switch (m_settings.RecoveryFilesSizeSign) {
        case 0: return e.Size() == limit;
        case 1: return e.Size() > limit;
        case 2: return e.Size() < limit;
        default: return true;
        }
    }
    return true;
}
