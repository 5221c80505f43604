/*
 * Turns a command line into tokens and the tokens into actions. Text arrives in one of two forms:
 * a plain string, split by the quoting rules, or a hand-over text, whose leading NUL makes
 * SplitCommandLine cut at NULs alone. ParseCommandLineParameters expects the parameters without
 * the program path, so the caller takes token 0 off first. No state is kept between calls.
 */
#include "backup/shell/CommandLine.h"

QStringList TokenizeCommandLine(const QString &text)
{
    QStringList tokens;
    const int n = int(text.size());
    int i = 0;
    while (true) {
        // Skip separators and any pairs of double quotes before the token.
        while (true) {
            while (i < n && text.at(i).unicode() <= 32)
                ++i;
            // An empty argument written as a pair of quotes yields no token here: a "" b gives the
            // two tokens a and b.
            if (i + 1 < n && text.at(i) == QLatin1Char('"') && text.at(i + 1) == QLatin1Char('"'))
                i += 2;
            else
                break;
        }
        if (i >= n)
            break;
        QString token;
        bool quoted = false;
        while (i < n) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('"')) {
                // Quotes toggle anywhere in a token, so /RUNTASK="My Task" becomes the single
                // token /RUNTASK=My Task. An unclosed quote runs to the end of the text.
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && c.unicode() <= 32)
                break;
            token.append(c);
            ++i;
        }
        tokens.append(token);
    }
    return tokens;
}

// The hand-over text is the argument vector with a NUL before each item. Joining the
// arguments with blanks and splitting them again would break an argument such as
// /RUNTASK="My Task" (one level of quotes, a blank inside) in two.
static constexpr QChar kArgumentMark = QChar(0);

QString BuildHandOverText(const QString &programPath, const QStringList &args)
{
    QString text = kArgumentMark + programPath;
    for (const QString &a : args)
        text += kArgumentMark + a;
    return text;
}

QStringList SplitCommandLine(const QString &text)
{
    if (!text.startsWith(kArgumentMark))
        return TokenizeCommandLine(text);
    // Without mid(1) the split would put an empty token before the program path. Empty arguments
    // survive as empty tokens.
    return text.mid(1).split(kArgumentMark);
}

// Removes one level of enclosing double quotes; doubled inner quotes become single.
static QString dequote(const QString &v)
{
    // The size test keeps a lone quote, which both starts and ends the text, as it is. For
    // example, "a ""b""" becomes a "b".
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) {
        QString inner = v.mid(1, v.size() - 2);
        inner.replace(QLatin1String("\"\""), QLatin1String("\""));
        return inner;
    }
    return v;
}

QList<TCommandLineAction> ParseCommandLineParameters(const QStringList &parameters)
{
    using A = TCommandLineAction;
    QList<A> out;
    for (const QString &p : parameters) {
        // The first equals sign divides, so /RUNTASK=a=b asks for the task a=b. /ICON without a
        // sign and /EXIT=1 with one both match nothing.
        const int eq = int(p.indexOf(QLatin1Char('=')));
        if (eq < 0) {
            const QString s = p.toUpper();
            if (s == QLatin1String("/HELP") || s == QLatin1String("/?"))
                out.append(A{A::Help, {}});
            else if (s == QLatin1String("/EXIT"))
                out.append(A{A::Exit, {}});
            else if (s == QLatin1String("/EXITNOW"))
                out.append(A{A::ExitNow, {}});
            else if (s == QLatin1String("/EXITWHENIDLE"))
                out.append(A{A::ExitWhenIdle, {}});
            else if (s == QLatin1String("/SHOWABOUTBOX"))
                out.append(A{A::ShowAboutBox, {}});
            else if (s == QLatin1String("/RUNALL"))
                out.append(A{A::RunAll, {}});
            else if (s == QLatin1String("/SYSTEMSTARTUP"))
                out.append(A{A::SystemStartup, {}});
            continue;
        }
        const QString name = p.left(eq).toUpper();
        const QString value = p.mid(eq + 1);
        if (name == QLatin1String("/ICON"))
            out.append(A{A::Icon, value.toUpper()});
        else if (name == QLatin1String("/SUSPEND"))
            out.append(A{A::Suspend, value.toUpper()});
        else if (name == QLatin1String("/SILENT"))
            out.append(A{A::Silent, value.toUpper()});
        else if (name == QLatin1String("/RUNGROUP"))
            out.append(A{A::RunGroup, dequote(value)});
        else if (name == QLatin1String("/RUNTASK"))
            out.append(A{A::RunTask, dequote(value)});
        else if (name == QLatin1String("/RUNTASKBYID"))
            out.append(A{A::RunTaskById, dequote(value)});
    }
    return out;
}
