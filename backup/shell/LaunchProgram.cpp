/*
 * Starts executable files directly and hands whatever else exists, folders included, to xdg-open;
 * a failure is shown when the caller passed a user interface.
 */
#include "backup/shell/LaunchProgram.h"

#include "backup/shell/CommandLine.h"
#include "backup/shell/ShellUi.h"
#include "backup/tasks/FormatText.h"
#include "common/Language.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstring>

bool LaunchProgram(const QString &path, const QString &parameters, TShellUi *ui)
{
    const QFileInfo fi(path);
    // startDetached tells only success or failure, so each branch chooses an errno value for
    // strerror to describe.
    int code = 0;
    bool ok = false;
    if (!fi.exists()) {
        code = ENOENT;
    } else if (fi.isFile() && fi.isExecutable()) {
        // The "x" stands in for the program as token 0 and mid(1) drops it, leaving just the
        // parameters, or an empty list.
        ok = QProcess::startDetached(fi.absoluteFilePath(),
                                     TokenizeCommandLine(QStringLiteral("x ") + parameters).mid(1));
        if (!ok)
            code = EACCES;
    } else {
        // True here means that xdg-open started, not that it could open the file.
        ok = QProcess::startDetached(QStringLiteral("xdg-open"), {fi.absoluteFilePath()});
        if (!ok)
            code = ENOEXEC;
    }
    if (!ok && ui) {
        const QString text = FormatText(
            LangStr(
                QStringLiteral("Unable to execute external program \"%s\". (Description: %s; System error "
                               "code: %d)."),
                QStringLiteral("strExecuteProgramError")),
            {path, QString::fromLocal8Bit(std::strerror(code)), QString::number(code)});
        ui->ShowError(LangStr(QStringLiteral("Error"), QStringLiteral("strError")), text);
    }
    return ok;
}

QString RecoveryProgramPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1String("/thimbleshorepro");
}
