/*
 * Shows what a definition's templates expand to, without starting the program. Each public method
 * fills a TTemplateInput with made-up paths below the given folder, has the template expanded, and
 * passes the result to describe, which turns it into text. A blank template ends early with "(no
 * command)".
 */
#include "backup/shell/tools/CommandPreview.h"

#include "backup/execution/CommandTemplate.h"
#include "backup/execution/TaskCustomLauncher.h"
#include "backup/execution/TaskThreadCompressExternal.h"

#include <QDir>
#include <QFile>

namespace {

QString describe(const TExpandedCommands &out, const QString &password)
{
    // Expansion may have written a list file. It is removed before the error check, so a failed
    // expansion leaves none behind either.
    if (!out.ListFile.isEmpty())
        QFile::remove(out.ListFile);
    if (!out.Error.isEmpty())
        return out.Error;
    QStringList lines;
    for (const QStringList &command : out.Commands)
        lines << CommandForLog(command, password);
    if (!out.StandardInput.isEmpty())
        lines << QStringLiteral("(the password or the file list goes to the program's standard input)");
    if (out.MaxExitCode > 0)
        lines << QStringLiteral("(exit codes up to %1 count as success)").arg(out.MaxExitCode);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString TCommandPreview::ForCompressor(const TExternalCompressorCommands &commands, int field,
                                       const QString &tempFolder, bool withPassword)
{
    // CompressorCommandField needs a definition it may change, so it gets a copy of the const
    // argument.
    TExternalCompressorCommands copy = commands;
    const QString commandTemplate = CompressorCommandField(copy, field);
    if (commandTemplate.trimmed().isEmpty())
        return QStringLiteral("(no command)");
    const QString folder = QDir(tempFolder).absolutePath() + QLatin1Char('/');
    TTemplateInput input;
    const QString sample = folder + QStringLiteral("source/") + SampleFileName();
    // For folder "/tmp/x" and extension "zip" this is "/tmp/x/sample.txt.zip". The source path
    // lies in "/tmp/x/source/"; neither file is created here.
    input.Archive = folder + SampleFileName() + QLatin1Char('.') + commands.ArchiveExtension;
    input.TempFolder = folder;
    input.Password = withPassword ? SamplePassword() : QString();
    input.LevelSwitch = TExternalCompressor::LevelSwitchFor(commands, 5);
    input.List = {sample};
    input.ListIndex = 0;
    return describe(ExpandCompressorTemplate(commandTemplate, input), input.Password);
}

QString TCommandPreview::ForEncryptor(const TExternalEncryptorCommands &commands, const QString &tempFolder,
                                      bool withPassword)
{
    if (commands.Crypt.trimmed().isEmpty())
        return QStringLiteral("(no command)");
    const QString folder = QDir(tempFolder).absolutePath() + QLatin1Char('/');
    TTemplateInput input;
    input.TempFolder = folder;
    input.Password = withPassword ? SamplePassword() : QString();
    input.Source = folder + SampleFileName();
    // The target sits beside its source with the extension appended, not exchanged: "sample.txt"
    // becomes "sample.txt.enc" for "enc".
    input.Target = input.Source + QLatin1Char('.') + commands.Extension;
    return describe(ExpandEncryptorTemplate(commands.Crypt, input), input.Password);
}
