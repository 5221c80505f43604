// Reading and writing the lines of a settings script. Nothing here touches a store, so the
// reader can be exercised on its own (the fuzz target links only this file).
#include "backup/config/RegistryScript.h"

#include <QStringDecoder>

using platform::RegValue;

namespace {

// Headers are compared case-sensitively, after blanks around the first line are trimmed. The root
// name below is compared without regard to case.
const QLatin1String Header4("REGEDIT4");
const QLatin1String Header5("Windows Registry Editor Version 5.00");
const QLatin1String RootName("HKEY_CURRENT_USER");
constexpr int BytesPerFirstLine = 26; // indices 0..25, then 25 per line
constexpr int BytesPerLine = 25;

// Known roots that are refused. The list serves only to give them a clearer message than an
// unknown name gets.
const char *const OtherRoots[] = {"HKEY_CLASSES_ROOT",     "HKEY_LOCAL_MACHINE",  "HKEY_USERS",
                                  "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};

// Escapes backslash and double quote, the two characters parseQuoted accepts after a backslash:
// C:\a becomes "C:\\a" with its quotes. Going byte by byte is right for UTF-8, since the bytes of
// a multi-byte character are all 0x80 or above and never equal either one.
QByteArray quoted(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Decoders keep a leading U+FEFF: inside a line or a value it is text, not a byte order mark.
constexpr auto DecoderFlags = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;

bool decodeUtf8(QByteArrayView bytes, QString *text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, DecoderFlags);
    *text = decoder(bytes);
    // The conversion in the assignment above sets the error flag, so it must be asked after it. As
    // the decoder is stateless, a sequence cut off at the end of `bytes` counts as an error as
    // well.
    return !decoder.hasError();
}

bool isValidUtf8(const QByteArray &bytes)
{
    QString text;
    return decodeUtf8(bytes, &text);
}

// Whether every surrogate of the text is part of a pair (a lone one has no UTF-8 form).
bool pairedSurrogates(const QString &text)
{
    // A high surrogate followed by a low one is skipped as a pair. D83D DE00 passes, while D83D
    // alone, or DE00 with no high one before it, ends the check with false.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

// Writes two upper-case digits per byte with commas between, and breaks long lists with a
// backslash and CR LF. 60 bytes give lines of 26, 25 and 9 bytes. joinContinuations puts such
// lines together again when reading.
QByteArray hexList(const QByteArray &data)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out;
    // Three characters per byte (two digits and a comma) and three per line break.
    out.reserve(data.size() * 3 + data.size() / BytesPerLine * 3);
    for (qsizetype i = 0; i < data.size(); ++i) {
        // Plain char may be signed. Without the cast a byte such as 0xF0 would shift to a negative
        // index into `digits`.
        const auto b = uchar(data.at(i));
        out += digits[b >> 4];
        out += digits[b & 15];
        // Nothing follows the last byte, so a list of exactly 26 bytes ends without a comma or a
        // continuation. Breaks come after indices 25, 50, 75 and so on.
        if (i + 1 < data.size()) {
            out += ',';
            if (i >= BytesPerFirstLine - 1 && (i - (BytesPerFirstLine - 1)) % BytesPerLine == 0)
                out += "\\\r\n";
        }
    }
    return out;
}

// --- reading -----------------------------------------------------------------------------

struct Parser
{
    // Filled by split() before anything is parsed. Index i holds script line i + 1.
    QList<QString> lines; // physical lines, without line ends
    // Set from the header. It decides whether the bytes of hex(1) and hex(2) texts are read as
    // UTF-16LE or as UTF-8.
    bool version5 = false;
    QList<TRegistryScriptOp> ops;
    QString error;
    // fail() puts this number into its message, so it must be set before a check that can fail.
    int lineNo = 0; // current line, from 1

    bool fail(const QString &what)
    {
        error = QStringLiteral("line %1: %2").arg(lineNo).arg(what);
        return false;
    }

    // Splits the path at its first separator into root and key: "HKEY_CURRENT_USER\Software\A"
    // gives "Software\A". `key` is written only on success and is then never empty, which run()
    // relies on to tell whether a key line has been seen.
    bool parseKeyPath(const QString &path, QString *key)
    {
        const qsizetype sep = path.indexOf(QLatin1Char('\\'));
        const QString root = sep < 0 ? path : path.left(sep);
        if (root.compare(RootName, Qt::CaseInsensitive) != 0) {
            for (const char *other : OtherRoots) {
                if (root.compare(QLatin1String(other), Qt::CaseInsensitive) == 0)
                    return fail(
                        QStringLiteral("only keys of HKEY_CURRENT_USER can be imported, not %1").arg(root));
            }
            return fail(QStringLiteral("unknown root key \"%1\"").arg(root));
        }
        QString rest = sep < 0 ? QString() : path.mid(sep + 1);
        // One trailing separator is forgiven. A second one leaves an empty last name, which the
        // loop below refuses.
        if (rest.endsWith(QLatin1Char('\\')))
            rest.chop(1);
        if (rest.isEmpty())
            return fail(QStringLiteral("the root key itself cannot be changed by a script"));
        const QStringList parts = rest.split(QLatin1Char('\\'));
        for (const QString &part : parts) {
            if (part.isEmpty())
                return fail(QStringLiteral("empty key name in \"%1\"").arg(path));
        }
        *key = rest;
        return true;
    }

    // A double-quoted text at `pos` with \\ and \" escapes; `pos` ends after the closing quote.
    bool parseQuoted(const QString &line, qsizetype &pos, QString *text, const char *what)
    {
        // The caller has already checked that a double quote stands at `pos`.
        ++pos; // opening quote
        text->clear();
        while (pos < line.size()) {
            const QChar c = line.at(pos++);
            if (c == QLatin1Char('"'))
                return true;
            if (c == QLatin1Char('\\')) {
                if (pos >= line.size())
                    break;
                // The escaped character is taken here and skips the tests above, so \" does not
                // end the text. Other escapes such as \n are errors, so a path written with single
                // backslashes is refused unless each happens to form a valid escape.
                const QChar next = line.at(pos++);
                if (next != QLatin1Char('\\') && next != QLatin1Char('"'))
                    return fail(QStringLiteral("unknown escape \"\\%1\" in the %2")
                                    .arg(next)
                                    .arg(QLatin1String(what)));
                *text += next;
                continue;
            }
            *text += c;
        }
        // Reached when the line runs out, also right after a lone backslash. Quoted texts cannot
        // continue on the next line.
        return fail(QStringLiteral("the %1 has no closing double quote").arg(QLatin1String(what)));
    }

    static void skipBlanks(const QString &line, qsizetype &pos)
    {
        while (pos < line.size() && (line.at(pos) == QLatin1Char(' ') || line.at(pos) == QLatin1Char('\t')))
            ++pos;
    }

    // Only blanks or a ";" comment may follow a value.
    bool expectEnd(const QString &line, qsizetype pos)
    {
        // `pos` is a copy here, so the caller's position does not move.
        skipBlanks(line, pos);
        if (pos < line.size() && line.at(pos) != QLatin1Char(';'))
            return fail(QStringLiteral("unexpected text after the value: \"%1\"").arg(line.mid(pos, 40)));
        return true;
    }

    // The bytes of a comma-separated hex list, read in place: a list of millions of bytes
    // costs its bytes, not an object per item.
    bool parseHexBytes(QStringView text, QByteArray *bytes)
    {
        // A hex list holds no quoted text, so the first ";" can only start a comment.
        const qsizetype comment = text.indexOf(QLatin1Char(';'));
        if (comment >= 0)
            text.truncate(comment);
        text = text.trimmed();
        bytes->clear();
        // An empty list is a valid value of zero bytes, as in "hex:".
        if (text.isEmpty())
            return true;
        // n bytes written with two digits take 3n - 1 characters: "0A,1B,2C" has 8, and 8 / 3 + 1
        // is 3.
        bytes->reserve(text.size() / 3 + 1);
        qsizetype pos = 0;
        while (true) {
            const qsizetype comma = text.indexOf(QLatin1Char(','), pos);
            const QStringView item = text.mid(pos, comma < 0 ? -1 : comma - pos).trimmed();
            bool ok = false;
            const uint v = item.toUInt(&ok, 16);
            // An item is one or two digits with blanks around it allowed, so "a" is 10. The sign
            // is tested apart because toUInt() would accept "+5". An empty item is an error, which
            // also rules out a comma at the end of the list.
            if (item.isEmpty() || item.size() > 2 || !ok || item.startsWith(QLatin1Char('+')))
                return fail(item.isEmpty()
                                ? QStringLiteral("missing byte in the hexadecimal list")
                                : QStringLiteral("\"%1\" is not a hexadecimal byte").arg(item.left(20)));
            bytes->append(char(v));
            if (comma < 0)
                return true;
            pos = comma + 1;
        }
    }

    // Bytes of a hex(1), hex(2) value as the store's UTF-8 text, without the terminator.
    bool textFromHex(const QByteArray &bytes, QByteArray *utf8)
    {
        QString text;
        if (version5) {
            // Checked ahead of decoding to give a message of its own: each UTF-16 unit takes two
            // bytes.
            if (bytes.size() % 2)
                return fail(QStringLiteral("a UTF-16 text has an odd number of bytes"));
            QStringDecoder decoder(QStringDecoder::Utf16LE, DecoderFlags);
            text = decoder(bytes);
            // Lone surrogates are looked for as well, because the text goes to the store as UTF-8,
            // which cannot represent them.
            if (decoder.hasError() || !pairedSurrogates(text))
                return fail(QStringLiteral("the text is not valid UTF-16"));
        } else {
            if (!decodeUtf8(bytes, &text))
                return fail(QStringLiteral("the text is not valid UTF-8"));
        }
        // In a version 5 script 41 00 00 00 gives "A", and under REGEDIT4 41 00 does. Just one NUL
        // is dropped, and a text that comes without a terminator is accepted unchanged.
        if (text.endsWith(QChar(0)))
            text.chop(1); // the terminator; a NUL before it belongs to the text
        *utf8 = text.toUtf8();
        return true;
    }

    // Picks the form of the data by its first characters: "-", a quoted text, dword: or hex. Sets
    // the type and data of `value` but leaves the name, which the caller has filled in. For "-"
    // only `remove` is set.
    bool parseData(const QString &line, qsizetype pos, RegValue *value, bool *remove)
    {
        *remove = false;
        // A view into `line`, used for tests and slices, while parseQuoted and expectEnd work on
        // `line` with `pos`.
        const QStringView rest = QStringView(line).mid(pos);
        if (rest.startsWith(QLatin1Char('-'))) {
            *remove = true;
            return expectEnd(line, pos + 1);
        }
        if (rest.startsWith(QLatin1Char('"'))) {
            QString text;
            if (!parseQuoted(line, pos, &text, "text value"))
                return false;
            value->type = platform::RegSz;
            value->data = text.toUtf8();
            return expectEnd(line, pos);
        }
        if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            QStringView digits = rest.mid(6);
            const qsizetype comment = digits.indexOf(QLatin1Char(';'));
            if (comment >= 0)
                digits.truncate(comment);
            digits = digits.trimmed();
            bool ok = false;
            const uint v = digits.toUInt(&ok, 16);
            // More than 8 digits are refused even if the extra ones are leading zeros.
            if (!ok || digits.isEmpty() || digits.size() > 8 || digits.startsWith(QLatin1Char('+')))
                return fail(QStringLiteral("\"%1\" is not a dword of 1 to 8 hexadecimal digits")
                                .arg(digits.left(20)));
            value->type = platform::RegDword;
            value->data = QByteArray(4, 0);
            // Stored with the low byte first whatever the host's byte order is: dword:1f becomes
            // the bytes 1F 00 00 00.
            for (int i = 0; i < 4; ++i)
                value->data[i] = char(v >> (8 * i));
            return true;
        }
        if (rest.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            qsizetype p = 3;
            // Plain "hex:" without a number in parentheses means binary data.
            uint32_t type = platform::RegBinary;
            if (p < rest.size() && rest.at(p) == QLatin1Char('(')) {
                const qsizetype close = rest.indexOf(QLatin1Char(')'), p);
                if (close < 0)
                    return fail(QStringLiteral("\"hex(\" without its closing parenthesis"));
                // For "hex(2):" `p` is 3 and `close` is 5, so one character from index 4 is the
                // number. It is hexadecimal, as FormatRegistryValueLine writes it.
                const QStringView number = rest.mid(p + 1, close - p - 1).trimmed();
                bool ok = false;
                type = number.toUInt(&ok, 16);
                if (!ok || number.isEmpty() || number.size() > 8 || number.startsWith(QLatin1Char('+')))
                    return fail(
                        QStringLiteral("\"%1\" is not a hexadecimal value type").arg(number.left(20)));
                p = close + 1;
            }
            // Also catches words that merely begin with "hex", since `p` must have arrived at a
            // colon.
            if (p >= rest.size() || rest.at(p) != QLatin1Char(':'))
                return fail(QStringLiteral("\":\" expected after \"%1\"").arg(rest.left(p)));
            QByteArray bytes;
            if (!parseHexBytes(rest.mid(p + 1), &bytes))
                return false;
            value->type = type;
            // Text types are converted to the store's UTF-8 form. Bytes of other types are kept in
            // the order given, unknown type numbers included.
            if (type == platform::RegSz || type == platform::RegExpandSz) {
                if (!textFromHex(bytes, &value->data))
                    return false;
            } else if (type == platform::RegDword && bytes.size() != 4) {
                return fail(QStringLiteral("a dword value needs 4 bytes, not %1").arg(bytes.size()));
            } else {
                value->data = bytes;
            }
            return true;
        }
        return fail(
            QStringLiteral("unknown value data \"%1\" (expected \"text\", dword:, hex:, hex(N): or -)")
                .arg(rest.left(40)));
    }

    // A hex list may continue over lines ending in "\\": when the value data `data` (the text
    // after "=") does, `joined` receives the whole list and `last` moves to the last line used.
    // The pieces are appended once each, so a list of any length is read in linear time.
    bool joinContinuations(QStringView data, QString *joined, int *last)
    {
        // Other data cannot continue: `joined` stays empty, `last` stays put, and the caller goes
        // on with its own line. A quoted text ending in a backslash is therefore never taken for a
        // continuation.
        if (!data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive))
            return true;
        QStringView piece = data;
        bool continued = false;
        while (true) {
            const qsizetype comment = piece.indexOf(QLatin1Char(';'));
            if (comment >= 0)
                piece.truncate(comment);
            while (!piece.isEmpty() && piece.back().isSpace())
                piece.chop(1);
            if (!piece.endsWith(QLatin1Char('\\'))) {
                // A list on a single line is not copied. Only the last piece of a continued one is
                // added here, without a backslash to remove.
                if (continued)
                    *joined += piece;
                return true;
            }
            piece.chop(1);
            *joined += piece;
            continued = true;
            // lineNo is not moved while joining, so this error, and any later one in the list,
            // names the line where the value starts.
            if (*last + 1 >= lines.size())
                return fail(QStringLiteral("the hexadecimal list continues past the end of the script"));
            ++*last;
            // Indentation of the continued line is dropped: "hex:01,\" followed by "  02" joins to
            // "hex:01,02".
            piece = QStringView(lines.at(*last)).trimmed();
        }
    }

    // Splits the content into lines, checks the header, then turns each key or value line into one
    // change in `ops`. The first error ends the run. `ops` may hold earlier changes by then, and
    // ParseRegistryScript throws them away.
    bool run(const QByteArray &content)
    {
        if (!split(content))
            return false;
        // Set for the header check, as split() leaves the number at 0 when it succeeds.
        lineNo = 1;
        const QString header = lines.value(0).trimmed();
        if (header == Header5)
            version5 = true;
        else if (header != Header4)
            return fail(QStringLiteral("not a registry script (the first line must be \"%1\" or \"%2\")")
                            .arg(Header4, Header5));
        // Key lines set this state, and the value lines below them use it until the next key line.
        QString key; // current key; empty before the first key line
        bool keyDeleted = false;
        for (int i = 1; i < lines.size(); ++i) {
            lineNo = i + 1;
            QString line = lines.at(i);
            const QString trimmed = line.trimmed();
            if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
                continue;
            if (trimmed.startsWith(QLatin1Char('['))) {
                if (!trimmed.endsWith(QLatin1Char(']')))
                    return fail(QStringLiteral("a key line must end with \"]\""));
                QString path = trimmed.mid(1, trimmed.size() - 2);
                // "[-HKEY_CURRENT_USER\A]" deletes the key. The minus sign is removed first
                // because parseKeyPath expects the root name at the start.
                keyDeleted = path.startsWith(QLatin1Char('-'));
                if (keyDeleted)
                    path.remove(0, 1);
                if (!parseKeyPath(path, &key))
                    return false;
                TRegistryScriptOp op;
                op.kind = keyDeleted ? TRegistryScriptOp::DeleteKey : TRegistryScriptOp::CreateKey;
                op.key = key;
                op.line = lineNo;
                ops.append(std::move(op));
                continue;
            }
            if (!trimmed.startsWith(QLatin1Char('"')) && !trimmed.startsWith(QLatin1Char('@')))
                return fail(QStringLiteral("expected a key line, a value line or a comment, not \"%1\"")
                                .arg(trimmed.left(40)));
            if (key.isEmpty())
                return fail(QStringLiteral("value line before the first key line"));
            // The change for the key line has already been recorded as a deletion, so a value here
            // would bring the key back.
            if (keyDeleted)
                return fail(QStringLiteral("value line below a deleted key"));
            // From here on `pos` counts in the trimmed line, so leading blanks cannot shift it.
            line = trimmed;
            TRegistryScriptOp op;
            op.key = key;
            op.line = lineNo;
            qsizetype pos = 0;
            // "@" stands for the default value, whose name is empty. op.value.name is already so.
            if (line.startsWith(QLatin1Char('@'))) {
                pos = 1;
            } else if (!parseQuoted(line, pos, &op.value.name, "value name")) {
                return false;
            }
            skipBlanks(line, pos);
            if (pos >= line.size() || line.at(pos) != QLatin1Char('='))
                return fail(QStringLiteral("\"=\" expected after the value name"));
            ++pos;
            skipBlanks(line, pos);
            int last = i;
            QString joined;
            if (!joinContinuations(QStringView(line).mid(pos), &joined, &last))
                return false;
            // The part up to `pos` is kept and the joined data put behind it, so `pos` still
            // points at the start of the data. In a continued list the first line's comment is
            // gone by now.
            if (last != i)
                line = line.left(pos) + joined;
            bool remove = false;
            if (!parseData(line, pos, &op.value, &remove))
                return false;
            op.kind = remove ? TRegistryScriptOp::DeleteValue : TRegistryScriptOp::SetValue;
            ops.append(std::move(op));
            // Skips the continuation lines, which would otherwise be read as lines of their own
            // and refused. The loop's ++i then moves to the line after them.
            i = last;
        }
        return true;
    }

    // Decodes the script into physical lines: UTF-16LE after its byte order mark, else UTF-8
    // (with or without its mark).
    bool split(const QByteArray &content)
    {
        if (content.startsWith("\xFF\xFE")) {
            const QByteArray body = content.mid(2);
            if (body.size() % 2) {
                lineNo = 1;
                return fail(QStringLiteral("a UTF-16 script ends in the middle of a character"));
            }
            QStringDecoder decoder(QStringDecoder::Utf16LE, DecoderFlags);
            const QString text = decoder(body);
            if (decoder.hasError()) {
                lineNo = 1;
                return fail(QStringLiteral("the script is not valid UTF-16"));
            }
            lines = text.split(QLatin1Char('\n'));
            // Surrogates are checked per line rather than on the whole text, so that the message
            // can name the right line.
            for (int i = 0; i < lines.size(); ++i) {
                if (!pairedSurrogates(lines.at(i))) {
                    lineNo = i + 1;
                    return fail(QStringLiteral("the line is not valid UTF-16 text"));
                }
            }
        } else {
            // Decoded line by line from the content itself: no second copy of a large script.
            const QByteArrayView body =
                QByteArrayView(content).sliced(content.startsWith("\xEF\xBB\xBF") ? 3 : 0);
            // Cutting the bytes at LF before decoding is sound in UTF-8, where 0x0A never occurs
            // inside a longer character. It also ties a decoding error to its line.
            qsizetype start = 0;
            while (true) {
                const qsizetype end = body.indexOf('\n', start);
                QString line;
                if (!decodeUtf8(end < 0 ? body.sliced(start) : body.sliced(start, end - start), &line)) {
                    // `lines` holds just the lines before this one, so its size plus one is the
                    // number of the bad line.
                    lineNo = int(lines.size()) + 1;
                    return fail(QStringLiteral("the line is not valid UTF-8 text"));
                }
                lines.append(std::move(line));
                // The piece after the last LF is added before leaving, so a script without a final
                // line end loses nothing.
                if (end < 0)
                    break;
                start = end + 1;
            }
        }
        // Takes off one CR per line, which makes CR LF and plain LF scripts equal from here on.
        for (QString &line : lines) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
        }
        // "A\n" splits into "A" and an empty piece, and that piece is dropped. Empty content keeps
        // its single empty line, which then fails the header check.
        if (lines.size() > 1 && lines.last().isEmpty())
            lines.removeLast(); // the end of the last line, not a line of its own
        return true;
    }
};

} // namespace

bool ParseRegistryScript(const QByteArray &content, QList<TRegistryScriptOp> *ops, QString *error)
{
    Parser parser;
    const bool ok = parser.run(content);
    // Either pointer may be null. On success `error` is cleared, so a message from an earlier call
    // does not remain.
    if (ops)
        *ops = ok ? std::move(parser.ops) : QList<TRegistryScriptOp>();
    if (error)
        *error = ok ? QString() : parser.error;
    return ok;
}

bool FormatRegistryValueLine(const RegValue &value, QByteArray *line)
{
    // The reader splits into lines before it looks at quotes, so a line break in a name could not
    // be read back. `line` is not changed in this case.
    if (value.name.contains(QLatin1Char('\r')) || value.name.contains(QLatin1Char('\n')))
        return false;
    // An empty name is the key's default value, written as "@" without quotes, as run() expects
    // it.
    QByteArray out = value.name.isEmpty() ? QByteArray("@") : quoted(value.name.toUtf8());
    out += '=';
    switch (value.type) {
    case platform::RegSz:
    case platform::RegExpandSz:
        // A text with a line break or a NUL, or one that is not UTF-8, has no quoted form:
        // it is written as its bytes with the terminator, which the reader turns back into text.
        if (value.data.contains('\r') || value.data.contains('\n') || value.data.contains('\0')
            || !isValidUtf8(value.data)) {
            // The reader removes exactly one NUL at the end, so one is always added, even if the
            // data ends in a NUL already: 61 00 is written as 61,00,00 and comes back as 61 00.
            out += "hex(" + QByteArray::number(value.type, 16)
                   + "):" + hexList(value.data + QByteArray(1, '\0'));
        } else {
            out += quoted(value.data);
        }
        break;
    case platform::RegDword:
        if (value.data.size() == 4) {
            // Puts the number together from the low byte up, the reverse of parseData. The casts
            // through uchar keep a byte of 0x80 or more from being sign-extended over the higher
            // bytes.
            const uint32_t v = uint32_t(uchar(value.data[0])) | uint32_t(uchar(value.data[1])) << 8
                               | uint32_t(uchar(value.data[2])) << 16 | uint32_t(uchar(value.data[3])) << 24;
            // Padded to eight digits: the bytes 1F 00 00 00 give dword:0000001F.
            out += "dword:" + QByteArray::number(v, 16).toUpper().rightJustified(8, '0');
        } else {
            out += "hex(4):" + hexList(value.data);
        }
        break;
    // Empty data leaves just "hex:", which parseHexBytes reads back as zero bytes.
    case platform::RegBinary: out += "hex:" + hexList(value.data); break;
    default:
        // Kept as its bytes, so the value survives a backup and restore.
        out += "hex(" + QByteArray::number(value.type, 16) + "):" + hexList(value.data);
        break;
    }
    *line = out;
    return true;
}
