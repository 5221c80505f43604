/*
 * Works out why the current account cannot read a path and puts the answer into one message.
 * MissingReadRight probes the path, returns an empty string when reading is allowed, and otherwise
 * hands the owner, group and mode from stat to MissingReadRightText. That function only formats
 * its arguments, so it needs no real device.
 */
#include "recovery/DeviceAccess.h"

#include "recovery/MessageFormat.h"

#include "common/Language.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

QString MissingReadRightText(const QString &path, const QString &owner, const QString &group, unsigned mode)
{
    // The mask drops the file type bits that st_mode carries: 060640 gives "640", and 0040 is
    // padded to "040".
    const QString modeText = QStringLiteral("%1").arg(mode & 0777, 3, 8, QLatin1Char('0'));
    if (mode & 0040) {
        return FormatMessage(
            LangStr(
                "You need read access to %s (group %s), which your account lacks: %s (owner %s, group %s, "
                "mode %s). Members of the group \"%s\" can read it: add your account to that "
                "group and log in again, or scan a disk image of the device instead. The program itself "
                "never "
                "needs to run as root.",
                "strDeviceNoReadGroup"),
            {path, group, path, owner, group, modeText, group});
    }
    return FormatMessage(
        LangStr("You need read access to %s (owner %s), which your account lacks: %s (owner %s, group "
                "%s, mode %s): only its owner may read it. Scan a disk image of the device instead.",
                "strDeviceNoReadOwner"),
        {path, owner, path, owner, group, modeText});
}

QString MissingReadRight(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::access(native.constData(), R_OK) == 0)
        return QString();
    struct stat st = {};
    // stat needs no read right on the device itself, only passage through its folders, so EACCES
    // here points at a folder.
    if (::stat(native.constData(), &st) != 0) {
        if (errno == EACCES)
            return FormatMessage(
                LangStr("You need access to the folder %s to read %s.", "strDeviceNoFolderAccess"),
                {QFileInfo(path).absolutePath(), path});
        return FormatMessage(LangStr("The device %s does not exist any more.", "strDeviceGone"), {path});
    }
    const struct passwd *pw = ::getpwuid(st.st_uid);
    const struct group *gr = ::getgrgid(st.st_gid);
    // An id without an account or group entry is shown as its number.
    return MissingReadRightText(path, pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(st.st_uid),
                                gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(st.st_gid),
                                st.st_mode);
}
