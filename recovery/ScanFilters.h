#pragma once
// The filters of the file-system scan: extension or name masks, creation date, age and size,
// applied in that order with the settings of the file-types page.

#include <QList>
#include <QRegularExpression>

class TBaseElement;
class TDataStorage;
struct TRecoverySettings;

class TScanFilters
{
public:
    // `now` is the current local time as a day count (passed in so that tests fix the clock).
    TScanFilters(const TRecoverySettings &settings, const TDataStorage &formats, double now);

    bool Passes(const TBaseElement &element) const;
    bool NamePasses(const QString &engineName) const;

    // The masks of a name filter: split at ';' with double quotes grouping, blanks trimmed.
    static QStringList SplitMasks(const QString &text);
    // The oldest creation time the age filter lets through.
    static double AgeLimit(double now, int count, int unit);

private:
    const TRecoverySettings &m_settings;
    const TDataStorage &m_formats;
    bool m_matchAll = false;
    QList<QRegularExpression> m_masks;
    double m_ageLimit = 0;
};
