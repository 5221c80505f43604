/*
 * Expands command templates into argument lists. A template is split into tokens first and each
 * placeholder, "%%" and a letter, is then replaced inside its token, so a value with spaces stays
 * one argument. Replaced tokens are marked final, which keeps a "%%" inside a file name or
 * password from being expanded. A compressor template can also fill a list file or standard input
 * and can yield two commands; an encryptor template yields one. Expansion that fails returns early
 * with Error set.
 */
#include "backup/execution/CommandTemplate.h"

#include "backup/execution/TaskCustomLauncher.h"

#include <QDir>
#include <QSaveFile>

#include <optional>

namespace {

struct Token
{
    QString text;
    bool final = false; // produced by a replacement: never searched again
};

// One parsed placeholder: "{-x%%LQ}" gives prefix "-x", modifiers "Q" and optional set. The index
// holds only until a token is removed, so look each placeholder up just before replacing it.
struct Found
{
    int index = -1;
    QString prefix;
    QString modifiers;
    QString digits;
    bool optional = false;
};

std::optional<Found> FindPlaceholder(const QList<Token> &tokens, QChar letter)
{
    const QString mark = QStringLiteral("%%") + letter;
    for (int i = 0; i < tokens.size(); ++i) {
        if (tokens[i].final)
            continue;
        const QString &t = tokens[i].text;
        const qsizetype at = t.indexOf(mark);
        if (at < 0)
            continue;
        Found f;
        f.index = i;
        f.optional = t.startsWith(u'{');
        f.prefix = t.left(at);
        if (f.optional)
            f.prefix.remove(0, 1);
        // Skips the two percent signs and the letter. ASCII letters are then read as modifiers and
        // the digits after them as a number, so "%%E2" has digits "2".
        qsizetype p = at + 3;
        while (p < t.size() && t[p].isLetter() && t[p].unicode() < 128)
            f.modifiers.append(t[p++]);
        while (p < t.size() && t[p].isDigit() && t[p].unicode() < 128)
            f.digits.append(t[p++]);
        return f;
    }
    return std::nullopt;
}

// Replaces the token by prefix + value, or drops it (`drop`, or an optional token with an
// empty value).
void Replace(QList<Token> &tokens, const Found &f, const QString &value, bool drop = false)
{
    if (drop || (f.optional && value.isEmpty())) {
        tokens.removeAt(f.index);
        return;
    }
    // Whatever followed the placeholder in the token, such as the closing brace, is dropped here.
    tokens[f.index] = Token{f.prefix + value, true};
}

// "q" quotes always, "Q" only when the name holds a space.
QString Quote(const QString &name, const QString &modifiers)
{
    if (modifiers.contains(u'q') || (modifiers.contains(u'Q') && name.contains(u' ')))
        return u'"' + name + u'"';
    return name;
}

QList<QStringList> ToCommands(const QList<Token> &tokens)
{
    QStringList args;
    for (const Token &t : tokens)
        args.append(t.text);
    return {args};
}

// An empty password drops the whole token, even one without braces, yet HasPasswordToken still
// tells the caller that the template asks for one.
void HandlePassword(QList<Token> &tokens, TExpandedCommands &out, const QString &password)
{
    const auto f = FindPlaceholder(tokens, u'P');
    if (!f)
        return;
    out.HasPasswordToken = true;
    if (password.isEmpty()) {
        Replace(tokens, *f, QString(), true);
    } else if (f->modifiers.contains(u'I')) {
        // The line goes in twice, so a program that asks for the password again finds a second
        // answer: "ab" becomes "ab\nab\n". The argument keeps only its prefix, or vanishes if it
        // has none.
        const QByteArray line = password.toUtf8() + '\n';
        out.StandardInput = line + line;
        if (f->prefix.isEmpty())
            tokens.removeAt(f->index);
        else
            tokens[f->index] = Token{f->prefix, true};
    } else {
        Replace(tokens, *f, password);
    }
}

// This placeholder is a note to the caller and never reaches the program: "%%E2" sets the limit to
// 2 and its token is dropped. Without digits the limit is 0.
void HandleExitCode(QList<Token> &tokens, TExpandedCommands &out)
{
    const auto f = FindPlaceholder(tokens, u'E');
    if (!f)
        return;
    bool ok = false;
    const int code = f->digits.toInt(&ok);
    out.MaxExitCode = ok ? code : 0;
    Replace(tokens, *f, QString(), true);
}

} // namespace

QStringList PrepareListEntry(const QString &entry, const QString &modifiers)
{
    QStringList names;
    const bool folder = entry.endsWith(u'/') && entry.size() > 1;
    const bool m = modifiers.contains(u'M');
    const bool n = modifiers.contains(u'N');
    if (folder && m && n) {
        names << entry.chopped(1) << entry + u'*';
    } else if (folder && n) {
        names << entry.chopped(1);
    } else if (folder && m) {
        names << entry + u'*';
    } else {
        names << entry;
    }
    for (QString &name : names)
        name = Quote(name, modifiers);
    return names;
}

QString CommandForLog(const QStringList &arguments, const QString &password)
{
    QString text = JoinCommand(arguments);
    // An empty password would be found at position 0 and put asterisks before every command.
    if (!password.isEmpty()) {
        const qsizetype at = text.indexOf(password);
        if (at >= 0)
            text.replace(at, password.size(), QStringLiteral("************"));
    }
    return text;
}

TExpandedCommands ExpandCompressorTemplate(const QString &commandTemplate, const TTemplateInput &input)
{
    TExpandedCommands out;
    QList<Token> tokens;
    for (const QString &t : TokenizeCommand(commandTemplate))
        tokens.append(Token{t, false});

    if (const auto f = FindPlaceholder(tokens, u'A'))
        Replace(tokens, *f, input.Archive);
    if (const auto f = FindPlaceholder(tokens, u'W'))
        Replace(tokens, *f, input.TempFolder);
    // Must come before the file list, which checks whether the password has already taken standard
    // input.
    HandlePassword(tokens, out, input.Password);
    if (const auto f = FindPlaceholder(tokens, u'R'))
        Replace(tokens, *f, QString(), true);

    if (const auto f = FindPlaceholder(tokens, u'L')) {
        // With Z each name ends in a zero byte instead of a line feed, so line breaks in names are
        // allowed.
        const bool nul = f->modifiers.contains(u'Z');
        QByteArray text;
        for (const QString &entry : input.List) {
            for (const QString &name : PrepareListEntry(entry, f->modifiers)) {
                // A name holding a line break cannot be told apart from two names in a
                // line-based list: refuse rather than hand the program a different file.
                if (!nul && (name.contains(u'\n') || name.contains(u'\r'))) {
                    out.Error = QStringLiteral("The file name \"%1\" holds a line break and "
                                               "cannot be passed in a file list.")
                                    .arg(name);
                    return out;
                }
                text += name.toUtf8();
                text += nul ? '\0' : '\n';
            }
        }
        if (f->modifiers.contains(u'I')) {
            if (!out.StandardInput.isEmpty()) {
                out.Error = QStringLiteral("The command sends both the password and the file "
                                           "list to standard input.");
                return out;
            }
            out.StandardInput = text;
            if (f->prefix.isEmpty())
                tokens.removeAt(f->index);
            else
                tokens[f->index] = Token{f->prefix, true};
        } else {
            QString folder = input.TempFolder;
            if (!folder.isEmpty() && !folder.endsWith(u'/'))
                folder += u'/';
            const QString path = folder + QLatin1String(kListFileName);
            QSaveFile file(path);
            // QSaveFile puts the list in place only on commit, so a failed write leaves no partial
            // file under this name.
            if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
                out.Error = QStringLiteral("The file list \"%1\" cannot be written (%2).")
                                .arg(path, file.errorString());
                return out;
            }
            out.ListFile = path;
            Replace(tokens, *f, path);
        }
    }

    // Each variant becomes one command. When an entry gives two names, the second variant is
    // copied from the untouched tokens, where the found index still fits.
    QList<QList<Token>> variants{tokens};
    if (const auto f = FindPlaceholder(tokens, u'F')) {
        if (input.ListIndex >= 0 && input.ListIndex < input.List.size()) {
            const QStringList names = PrepareListEntry(input.List[input.ListIndex], f->modifiers);
            Replace(variants[0], *f, names.value(0));
            if (names.size() > 1) {
                QList<Token> second = tokens;
                Replace(second, *f, names[1]);
                variants.append(second);
            }
        }
    }
    // Each variant carries its own exit code and level tokens, so both are handled per variant.
    // The copies are equal, so it makes no difference that the last limit wins.
    for (QList<Token> &v : variants) {
        TExpandedCommands ignored;
        HandleExitCode(v, ignored);
        out.MaxExitCode = ignored.MaxExitCode;
        // An empty level switch drops the token even without braces, so no empty argument is
        // passed.
        if (const auto f = FindPlaceholder(v, u'S'))
            Replace(v, *f, input.LevelSwitch, input.LevelSwitch.isEmpty());
        out.Commands.append(ToCommands(v).constFirst());
    }
    return out;
}

// Here S stands for the source file, whereas in a compressor template it is the level switch.
TExpandedCommands ExpandEncryptorTemplate(const QString &commandTemplate, const TTemplateInput &input)
{
    TExpandedCommands out;
    QList<Token> tokens;
    for (const QString &t : TokenizeCommand(commandTemplate))
        tokens.append(Token{t, false});
    if (const auto f = FindPlaceholder(tokens, u'S'))
        Replace(tokens, *f, input.Source);
    if (const auto f = FindPlaceholder(tokens, u'D'))
        Replace(tokens, *f, input.Target);
    HandlePassword(tokens, out, input.Password);
    HandleExitCode(tokens, out);
    out.Commands = ToCommands(tokens);
    return out;
}
