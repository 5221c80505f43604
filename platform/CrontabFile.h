#pragma once
// The user's crontab as lines of text, through the `crontab` command found on PATH: read with
// `crontab -l`, replaced as a whole with `crontab -` (which installs the new table at once, so
// the table is never seen half-written).

#include <QString>
#include <QStringList>

namespace platform {

class CrontabFile
{
public:
    // Whether a `crontab` command is there to use.
    static bool isAvailable();

    // The table's lines; an absent table reads as empty. False (with errorString) when the
    // command failed.
    bool read(QStringList *lines);
    // Installs `lines` as the whole table.
    bool write(const QStringList &lines);

    QString errorString() const { return m_error; }

private:
    bool run(const QStringList &args, const QByteArray &input, QByteArray *output);

    QString m_error;
};

} // namespace platform
