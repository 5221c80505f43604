#pragma once
// The command template language of external archivers and encryptors.
//
// A template is tokenized first (TokenizeCommand: blanks separate, double quotes group); then
// each placeholder fills exactly the argument its token stands for. A value is never split,
// quoted or read again for placeholders, so a file name or password cannot change what the
// command does.
//
// A token holding "%%X" (X an upper-case placeholder letter) is replaced as a whole by its
// prefix (the text before "%%", without a leading "{") and the value. A token that starts with
// "{" is optional and disappears when its value is empty. The letters after X are modifiers;
// digits after them are a number (used by "%%E"). Each letter is looked for once, in the first
// token holding it, in a fixed order; anything else passes unchanged.
//
// Compressors, in this order:
//   %%A archive path        %%W temporary folder     %%P password (token dropped when empty)
//   %%R dropped             %%L list file path       %%F one list entry
//   %%E dropped, digits = highest successful exit code       %%S level switch (dropped when empty)
// Encryptors: %%S source path, %%D target path, %%P password, %%E as above.
//
// Modifiers of %%L and %%F (list entries; folders end with "/"):
//   M  folder -> "folder/*"           N  folder -> folder without its trailing "/"
//      (both: two entries, the bare folder first)
//   Q  quote names holding a blank    q  always quote           S, A  accepted (names are UTF-8
//      and use "/" already)
//   Z  (%%L) entries end with NUL instead of a line feed, for tools that read such lists
//   I  (%%L) the list goes to the program's standard input; the token keeps only its prefix
// Modifier I of %%P sends the password to standard input (two lines, for "enter" and
// "repeat" prompts) and keeps only the token's prefix, so a password never shows on a
// command line.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

struct TTemplateInput
{
    QString Archive;     // %%A
    QString TempFolder;  // %%W, and the folder of the list file
    QString Password;    // %%P
    QString LevelSwitch; // %%S of compressors
    QStringList List;    // %%L and %%F
    int ListIndex = -1;  // entry for %%F; -1 leaves %%F unchanged
    QString Source;      // %%S of encryptors
    QString Target;      // %%D of encryptors
};

struct TExpandedCommands
{
    // Argument vectors, program first; a second one when a folder entry gave two names.
    QList<QStringList> Commands;
    int32_t MaxExitCode = 0;
    bool HasPasswordToken = false; // the template has a %%P token
    QByteArray StandardInput;      // for the program's standard input (modifier I)
    QString ListFile;              // the list file written; the caller removes it
    QString Error;                 // not empty: nothing may run
};

// Name of the list file written into the temporary folder.
inline constexpr char kListFileName[] = "filelist.lst";

TExpandedCommands ExpandCompressorTemplate(const QString &commandTemplate, const TTemplateInput &input);
TExpandedCommands ExpandEncryptorTemplate(const QString &commandTemplate, const TTemplateInput &input);

// The names one list entry gives under the modifier letters (one or two names).
QStringList PrepareListEntry(const QString &entry, const QString &modifiers);

// A command as it goes into the log: arguments joined, the first occurrence of a non-empty
// password replaced by twelve asterisks.
QString CommandForLog(const QStringList &arguments, const QString &password);
