#pragma once
// The command lines an archiver or encryptor definition gives for a sample file, as the run
// would build them (CommandTemplate), for the definition editors' live preview.

#include "backup/execution/SettingsCompressors.h"
#include "backup/execution/SettingsEncryptors.h"

#include <QString>

class TCommandPreview
{
public:
    // The sample a preview and a trial run use.
    static QString SampleFileName() { return QStringLiteral("sample.txt"); }
    static QString SamplePassword() { return QStringLiteral("test"); }

    // `field` is the template field (CompressorCommandFieldNames order, AddFiles or
    // AddFilesAndFolders); a list file is written into `tempFolder` and removed again.
    static QString ForCompressor(const TExternalCompressorCommands &commands, int field,
                                 const QString &tempFolder, bool withPassword);
    static QString ForEncryptor(const TExternalEncryptorCommands &commands, const QString &tempFolder,
                                bool withPassword);
};
