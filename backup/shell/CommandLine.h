#pragma once
// The program's command line: tokenising, the hand-over text a second start sends to the
// running instance, and the switches the program understands.

#include <QString>
#include <QStringList>

// Tokens are separated by characters up to code 32; a double quote opens and closes a stretch
// in which blanks belong to the token; the quotes are dropped; a pair of double quotes at the
// start of a token is skipped. Token 0 is the program path.
QStringList TokenizeCommandLine(const QString &text);

// The program path and the parameters as a second start hands them to the running instance:
// each argument stays one token whatever it holds (blanks, double quotes), as the shell
// passed it. SplitCommandLine gives back exactly the program path and `args`.
QString BuildHandOverText(const QString &programPath, const QStringList &args);
// The tokens of a hand-over text, or of a command-line string (TokenizeCommandLine).
QStringList SplitCommandLine(const QString &text);

struct TCommandLineAction
{
    enum Kind {
        Help,
        Exit,
        ExitNow,
        ExitWhenIdle,
        ShowAboutBox,
        RunAll,
        SystemStartup,
        Icon,        // value: "ON", "OFF" or anything else (re-applies the visibility)
        RunGroup,    // value: group name
        RunTask,     // value: task name
        RunTaskById, // value: task ID
        Suspend,     // value: "ON", "OFF" or anything else
        Silent,      // value: "ON", "OFF" or anything else
    };
    Kind kind;
    QString value;

    bool operator==(const TCommandLineAction &o) const { return kind == o.kind && value == o.value; }
};

// The actions of the parameters (tokens 1...) in order; parameters that match no switch are
// dropped silently. Switch names compare after upper-casing; "ON"/"OFF" values are upper-cased;
// task, group and ID values lose one level of enclosing double quotes.
QList<TCommandLineAction> ParseCommandLineParameters(const QStringList &parameters);
