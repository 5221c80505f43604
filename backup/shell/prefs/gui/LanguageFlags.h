#pragma once
// The small icons of the language list: a simple drawn flag for the languages that have one,
// a neutral globe-like mark for the rest.

#include <QIcon>
#include <QString>

class TLanguageFlags
{
public:
    // `caption` as the list shows it ("Dutch", "English (Default)" counts as "English").
    static QIcon For(const QString &caption);
};
