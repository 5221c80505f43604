/*
 * Turns the raw fields of a drive record into display texts. The fixed-size character fields go
 * through FixedText, and the caption and column methods build on those accessors without storing
 * or changing anything.
 */
#include "recovery/RecoveryDrive.h"

#include "common/Language.h"

#include <QLocale>

// Stops at the first NUL or after size bytes, so a completely filled field needs no terminator.
QString FixedText(const char *field, int size)
{
    int n = 0;
    while (n < size && field[n] != '\0')
        ++n;
    return QString::fromUtf8(field, n);
}

QString ThousandsText(qint64 value)
{
    QLocale locale;
    // The default locale may omit group separators, as the C locale does; this restores them.
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(value);
}

QString TRecoveryDrive::Label() const { return FixedText(Record.Label, sizeof Record.Label); }

QString TRecoveryDrive::Path() const { return FixedText(Record.Path, sizeof Record.Path); }

QString TRecoveryDrive::MountPoint() const { return FixedText(Record.MountPoint, sizeof Record.MountPoint); }

QString TRecoveryDrive::FileSystem() const { return FixedText(Record.FileSystem, sizeof Record.FileSystem); }

QString TRecoveryDrive::Caption() const
{
    const QString label = Label().trimmed();
    QString name;
    if (Record.Letter >= 'A' && Record.Letter <= 'Z')
        name = QLatin1Char(Record.Letter) + QStringLiteral(":\\");
    else
        name = Path();
    if (name.isEmpty())
        return QStringLiteral("Unknown");
    // Tells volumes of one image apart, e.g. "disk.img @1048576".
    if (IsImage() && Record.Offset > 0)
        name += QStringLiteral(" @%1").arg(Record.Offset);
    return label.isEmpty() ? name : name + QStringLiteral(" (") + label + QLatin1Char(')');
}

// Unlike Caption, it shows a bare letter, keeps the label's blanks and has no "Unknown" fallback.
QString TRecoveryDrive::DriveText() const
{
    QString name =
        (Record.Letter >= 'A' && Record.Letter <= 'Z') ? QString(QLatin1Char(Record.Letter)) : Path();
    if (IsImage() && Record.Offset > 0)
        name += QStringLiteral(" @%1").arg(Record.Offset);
    const QString label = Label();
    return label.isEmpty() ? name : name + QStringLiteral(" (") + label + QLatin1Char(')');
}

QString TRecoveryDrive::TotalSpaceText() const { return ThousandsText(Record.TotalSize); }

QString TRecoveryDrive::SerialText() const
{
    // The engine's text carries a whole UUID where the number holds only part of it.
    const QString text = FixedText(Record.SerialText, sizeof Record.SerialText);
    // Short texts are padded on the left: "1A2B" becomes "00001A2B".
    if (!text.isEmpty())
        return text.rightJustified(8, QLatin1Char('0'));
    return QStringLiteral("%1")
        .arg(static_cast<quint64>(Record.SerialNumber), 8, 16, QLatin1Char('0'))
        .toUpper();
}

QString TRecoveryDrive::StatusText() const
{
    return Ready() ? LangStr("Ready", "strReady") : LangStr("No media", "strNomedia");
}
