#pragma once
// Colours of the log view's rows by log kind, from the "\Log Display" settings. Stored
// colours are Windows colour values: 0x00BBGGRR, or a system colour when the high byte is
// 0xFF (its low byte the system colour index).

#include "backup/execution/TaskEvents.h"

#include <QColor>
#include <QString>

struct TLogRowColors
{
    QColor foreground; // invalid: the view's default
    QColor background;
};

QColor ColorFromStored(uint32_t value);
// The stored form (0x00BBGGRR) of a colour.
uint32_t ColorToStored(const QColor &color);
// The colours of a line of `kind` whose text is `text` (FTP lines starting with « are the
// received ones).
TLogRowColors LogRowColors(TLogKind kind, const QString &text);
