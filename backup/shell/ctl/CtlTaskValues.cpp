/*
 * Turns a task into the list of values its save would write, and turns single values into text and
 * back. TaskValues collects the list from a rehearsed save, ShowValue prints an entry and
 * ParseValue reads text into the type of an existing entry. The last two choose by stored type and
 * must stay in step, so that what is shown can be entered again; masked secrets are the exception.
 */
#include "CtlTaskValues.h"

#include "backup/config/Constants.h"
#include "backup/config/SafeRegistry.h"
#include "backup/tasks/MainData.h"
#include "common/DateTimeUtils.h"

#include <QDateTime>
#include <QtEndian>

#include <cstring>

namespace {

// Date-times are stored as 8-byte doubles: days since 1899-12-30, local time.
bool looksLikeDateTime(const platform::RegValue &v)
{
    // Type and size are the whole test, so each 8-byte binary value is shown and parsed as a
    // date-time.
    return v.type == platform::RegBinary && v.data.size() == 8;
}

double toDouble(const QByteArray &bytes)
{
    const quint64 bits = qFromLittleEndian<quint64>(bytes.constData());
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

QByteArray fromDouble(double d)
{
    quint64 bits;
    std::memcpy(&bits, &d, 8);
    QByteArray out(8, Qt::Uninitialized);
    qToLittleEndian(bits, out.data());
    return out;
}

const QDateTime &epoch()
{
    static const QDateTime e(QDate(1899, 12, 30), QTime(0, 0));
    return e;
}

} // namespace

QList<TCtlTaskValue> TaskValues(const TTask &task)
{
    // The root is normalized so that its length can be cut from the reported paths; the extra 1
    // below skips the backslash.
    const QString root =
        platform::RegistryStore::normalizeKey(QLatin1String(RegTasksKey) + QLatin1Char('\\') + task.ID);
    QList<TCtlTaskValue> out;
    TMainData::Rehearse(task).ForEach([&](const QString &path, const QList<platform::RegValue> &values) {
        const QString sub = path.size() > root.size() ? path.mid(root.size() + 1) : QString();
        for (const platform::RegValue &v : values)
            out.append({sub, v});
    });
    return out;
}

QString ShowValue(const platform::RegValue &v)
{
    switch (v.type) {
    // The mask has a fixed length, so it doesn't give away the password's length; an empty secret
    // shows as empty.
    case TSafeRegistry::ClearSecretType: return v.data.isEmpty() ? QString() : QStringLiteral("********");
    case platform::RegSz:
    case platform::RegExpandSz: return v.text();
    // Read as signed: the bytes FF FF FF FF show as -1, which ParseValue accepts again.
    case platform::RegDword: return QString::number(qFromLittleEndian<qint32>(v.data.constData()));
    default: break;
    }
    if (looksLikeDateTime(v)) {
        const double d = toDouble(v.data);
        if (d == 0)
            return QStringLiteral("never");
        // Days become milliseconds, and 0.5 rounds to the nearest one because the cast truncates:
        // 1.5 gives 129600000, noon on 1899-12-31.
        return epoch().addMSecs(qint64(d * 86400000.0 + 0.5)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return QStringLiteral("hex:") + QString::fromLatin1(v.data.toHex());
}

bool ParseValue(const QString &text, const platform::RegValue &like, platform::RegValue *out, QString *why)
{
    *out = like;
    switch (like.type) {
    case TSafeRegistry::ClearSecretType:
    case platform::RegSz:
    // A secret is still clear text at this point; writeValue in CtlShowSet.cpp protects it before
    // storing.
    case platform::RegExpandSz: out->data = text.toUtf8(); return true;
    case platform::RegDword: {
        static const QStringList yes{QStringLiteral("true"), QStringLiteral("yes"), QStringLiteral("on")};
        static const QStringList no{QStringLiteral("false"), QStringLiteral("no"), QStringLiteral("off")};
        bool ok = true;
        qint32 n = 0;
        // Words are tried before digits, in either case. toInt also fails outside 32 bits, so
        // 3000000000 is refused.
        if (yes.contains(text.toLower()))
            n = 1;
        else if (no.contains(text.toLower()))
            n = 0;
        else
            n = text.toInt(&ok);
        if (!ok) {
            *why = QStringLiteral("a whole number (or on/off) is needed");
            return false;
        }
        out->data.resize(4);
        qToLittleEndian(n, out->data.data());
        return true;
    }
    default: break;
    }
    // This branch always returns, so an 8-byte binary value can't be given as hex: text.
    if (looksLikeDateTime(like)) {
        if (text == QLatin1String("never")) {
            out->data = fromDouble(0);
            return true;
        }
        const QDateTime t = QDateTime::fromString(text, Qt::ISODate);
        if (!t.isValid()) {
            *why = QStringLiteral("a date and time like 2026-12-31 23:00:00 is needed");
            return false;
        }
        // The inverse of ShowValue: noon on 1899-12-31 is 129600000 ms after the epoch, stored as
        // 1.5.
        out->data = fromDouble(epoch().msecsTo(t) / 86400000.0);
        return true;
    }
    if (text.startsWith(QLatin1String("hex:"))) {
        out->data = QByteArray::fromHex(text.mid(4).toLatin1());
        return true;
    }
    *why = QStringLiteral("binary values are given as hex:BYTES");
    return false;
}
