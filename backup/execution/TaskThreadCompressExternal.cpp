/*
 * Turns a request for one archive into one or more runs of an external program. Both entry points
 * choose a template and meet in Execute, which refuses unsuitable lists, expands the template and
 * launches the resulting commands in order until one fails. The level switch and password are
 * fixed at construction, while the list file, exit code limit and standard input belong to a
 * single call, so calls on one object must not overlap. Failures are logged through the host and
 * returned as false.
 */
#include "backup/execution/TaskThreadCompressExternal.h"

#include "common/Language.h"

#include <QFile>

TExternalCompressor::TExternalCompressor(TLauncherHost &host, const TCompressSettings &settings,
                                         const TExternalCompressorCommands &commands)
    : TCustomCompressor(host)
    , m_settings(settings)
    , m_commands(commands)
    , m_levelSwitch(LevelSwitchFor(commands, settings.CompressLevel))
{
    SetPasswordForChild(settings.CompressPassword);
}

QString TExternalCompressor::LevelSwitchFor(const TExternalCompressorCommands &commands, int level)
{
    // The default level 7 selects LevelMid; 8 is the first level that selects LevelMax.
    if (level == 0 || level == 1)
        return commands.LevelMin.trimmed();
    if (level >= 2 && level <= 7)
        return commands.LevelMid.trimmed();
    if (level == 8 || level == 9)
        return commands.LevelMax.trimmed();
    return QString();
}

bool TExternalCompressor::CompressFile(const QString &sourceFile, const QString &archive)
{
    // The single file also fills "%%F", so that single-file formats work per file.
    return Execute(m_commands.AddFiles, {sourceFile}, 0, archive, sourceFile);
}

bool TExternalCompressor::CompressList(const QStringList &list, const QString &archive)
{
    // With no source name, errors are worded for the list as a whole.
    return Execute(m_commands.AddFilesAndFolders, list, 0, archive, QString());
}

bool TExternalCompressor::Execute(const QString &commandTemplate, const QStringList &list, int listIndex,
                                  const QString &archive, const QString &source)
{
    auto logError = [&](const QString &description, int code) {
        if (source.isEmpty())
            Host().Log(lkError, QStringLiteral("Error compressing files! (Description: %1; "
                                               "System error code: %2).")
                                    .arg(description)
                                    .arg(code));
        else
            Host().Log(lkError, QStringLiteral("Error compressing file \"%1\"! (Description: "
                                               "%2; System error code: %3).")
                                    .arg(source, description)
                                    .arg(code));
    };

    TTemplateInput input;
    input.Archive = archive;
    input.TempFolder = Host().TempFolder();
    input.Password = m_settings.CompressPassword;
    input.LevelSwitch = m_levelSwitch;
    input.List = list;
    input.ListIndex = listIndex;
    const bool singleOnly =
        !commandTemplate.contains(QLatin1String("%%L")) && commandTemplate.contains(QLatin1String("%%F"));
    int files = 0;
    // Folder entries are not counted: "/a/" with "/a/x" gives 1 and goes on, while "/a/x" with
    // "/a/y" gives 2 and is refused if the template has "%%F" but no "%%L".
    for (const QString &e : list)
        files += e.endsWith(u'/') ? 0 : 1;
    if (singleOnly && files > 1) {
        // A format that holds one file (gzip and the like) would silently drop the rest.
        logError(QStringLiteral("the archiver \"%1\" holds a single file per archive; choose "
                                "one archive per file")
                     .arg(m_commands.Name),
                 -1);
        return false;
    }

    const TExpandedCommands expanded = ExpandCompressorTemplate(commandTemplate, input);
    m_listFile = expanded.ListFile;
    // Expansion can report no error and still give nothing to run. The list is tested before
    // constFirst, which needs at least one element.
    bool ok =
        expanded.Error.isEmpty() && !expanded.Commands.isEmpty() && !expanded.Commands.constFirst().isEmpty();
    if (!expanded.Error.isEmpty())
        logError(expanded.Error, -1);
    else if (!ok)
        logError(QStringLiteral("the archiver \"%1\" has no command for this").arg(m_commands.Name), -1);

    // This only warns: ok stays true and the commands still run.
    if (ok && !m_settings.CompressPassword.isEmpty() && !expanded.HasPasswordToken)
        Host().Log(lkWarning, FormatMessage(LangStr(QStringLiteral("The archiver \"%s\" cannot protect "
                                                                   "archives with a password: the archive "
                                                                   "is not encrypted."),
                                                    QStringLiteral("strExternalNoPassword")),
                                            {m_commands.Name}));

    MaxExitCode = expanded.MaxExitCode;
    SetStandardInput(expanded.StandardInput);
    TLaunchResult result;
    for (int i = 0; ok && i < expanded.Commands.size(); ++i) {
        // A copy, because takeFirst below removes the program name; the log line comes before that
        // so it shows the whole command.
        QStringList args = expanded.Commands[i];
        Host().Log(
            lkInfo,
            QStringLiteral("Command executed (%1)!").arg(CommandForLog(args, m_settings.CompressPassword)));
        const QString program = args.takeFirst();
        result = Launch(Host().TempFolder(), program, args, true);
        ok = result.Success;
    }
    SetStandardInput({});
    // Reached after failed expansions and launches too, so the list file is not left behind.
    if (!m_listFile.isEmpty())
        QFile::remove(m_listFile);
    m_listFile.clear();

    if (!ok && expanded.Error.isEmpty() && !expanded.Commands.isEmpty()) {
        // With a limit of 1, an exit code of 2 is logged here as a warning, yet the call still
        // returns false. kStillActive is kept out of this branch and can only be reported through
        // the system error.
        if (result.ExitCode > MaxExitCode && result.ExitCode != TLaunchResult::kStillActive) {
            Host().Log(lkWarning, AbnormalExitMessage(result.ExitCode));
        } else if (result.SystemError != -1) {
            logError(result.SystemErrorText, result.SystemError);
        }
    }
    return ok;
}
