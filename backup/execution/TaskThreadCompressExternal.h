#pragma once
// A command-line archiver run for a task: expands the archiver's templates for the file or
// list at hand and runs the program in the run's temporary folder.

#include "backup/execution/CommandTemplate.h"
#include "backup/execution/SettingsCompressors.h"
#include "backup/execution/TaskThreadCompress.h"

class TExternalCompressor : public TCustomCompressor
{
public:
    TExternalCompressor(TLauncherHost &host, const TCompressSettings &settings,
                        const TExternalCompressorCommands &commands);

    bool CompressFile(const QString &sourceFile, const QString &archive) override;
    bool CompressList(const QStringList &list, const QString &archive) override;
    QString ArchiveExtension() const override { return m_commands.ArchiveExtension; }

    const TExternalCompressorCommands &Commands() const { return m_commands; }
    QString LevelSwitch() const { return m_levelSwitch; }
    // Level switch a compression level selects from the commands (trimmed; empty for levels
    // outside 0 to 9).
    static QString LevelSwitchFor(const TExternalCompressorCommands &commands, int level);

private:
    // Runs the expanded template; `source` empty for a list call. Logs its own errors.
    bool Execute(const QString &commandTemplate, const QStringList &list, int listIndex,
                 const QString &archive, const QString &source);

    TCompressSettings m_settings;
    TExternalCompressorCommands m_commands;
    QString m_levelSwitch;
    QString m_listFile;
};
