#pragma once
// Fills the "%s" and "%d" placeholders of a (translated) message in order, in one pass, so
// that an argument containing a placeholder is never filled again.

#include <QString>

#include <initializer_list>

QString FormatMessage(const QString &pattern, std::initializer_list<QString> args);
