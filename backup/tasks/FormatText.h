#pragma once
// printf-style filling of translated message texts: each "%s" or "%d" (also "%.2d" and the
// like) takes the next argument in order; "%%" is a percent sign. Missing arguments leave the
// placeholder as it is, so a damaged translation cannot crash or shift texts.

#include <QString>
#include <QStringList>

QString FormatText(const QString &format, const QStringList &args);
