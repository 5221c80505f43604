/*
 * Turns a branch of the settings store into REGEDIT4 text and applies such text back to a store.
 * An export reads the branch recursively inside one transaction and builds the whole script in
 * memory before a file is opened, so a name that cannot be written leaves the target file alone.
 * An import parses the whole script into a list of changes first, and then applies them in order
 * inside one transaction that is committed only after the last one succeeds. Functions report
 * failure by returning false with a text in `error`, and pass on the text of the step below them.
 */
#include "backup/config/RegistryScript.h"

#include "backup/config/SecretValues.h"
#include "platform/PrivateFiles.h"

#include <QFile>
#include <QSaveFile>

using platform::RegistryStore;
using platform::RegValue;

namespace {

// Inclusive limit of 536,870,912 bytes, tested before the file is read into memory.
constexpr qint64 MaxScriptSize = 512ll * 1024 * 1024;

// The result is false in every case, so a failing caller can set the text and return in one
// statement. A null `error` drops the text.
bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Key lines have no escape for a line break, and the reader splits at each LF, so such a name
// would come back as two broken lines.
bool hasLineBreak(const QString &name)
{
    return name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n'));
}

// Appends the key line, its values, then each sub-key by recursion, so a parent stands before its
// children. On failure `out` keeps what was appended so far, and the caller has to discard it.
bool exportKey(RegistryStore &store, const QString &rootName, const QString &path, QByteArray *out,
               QString *error)
{
    if (hasLineBreak(path))
        return setError(
            error, QStringLiteral("the key name \"%1\" holds a line break and cannot be written to a script")
                       .arg(path));
    *out += "\r\n[" + rootName.toUtf8() + '\\' + path.toUtf8() + "]\r\n";
    const QList<RegValue> values = store.values(path);
    for (const RegValue &value : values) {
        QByteArray line;
        if (!FormatRegistryValueLine(value, &line))
            return setError(
                error,
                QStringLiteral(
                    "the value name \"%1\" in \"%2\" holds a line break and cannot be written to a script")
                    .arg(value.name, path));
        *out += line;
        *out += "\r\n";
    }
    const QStringList subKeys = store.subKeys(path);
    for (const QString &sub : subKeys) {
        if (!exportKey(store, rootName, path + QLatin1Char('\\') + sub, out, error))
            return false;
    }
    return true;
}

} // namespace

bool ExportRegistryScript(RegistryStore &store, const QString &rootName, const QString &keyPath,
                          QByteArray *script, QString *error)
{
    QString path = keyPath;
    // Both ends are stripped, so "\Software\X\" and "Software\X" name the same key, and the script
    // never shows a doubled separator after the root name.
    while (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    while (path.startsWith(QLatin1Char('\\')))
        path.remove(0, 1);
    if (!store.isOpen())
        return setError(error, QStringLiteral("the settings store %1 cannot be opened: %2")
                                   .arg(store.path(), store.errorString()));
    // One read transaction: the script shows the branch as it was at one moment.
    platform::RegistryTransaction snapshot(store);
    // A path made only of separators is empty by now and is refused too: the root itself cannot be
    // exported, just as the reader refuses to change it.
    if (path.isEmpty() || !store.keyExists(path))
        return setError(error,
                        QStringLiteral("the registry key \"%1\\%2\" does not exist").arg(rootName, path));
    // No empty line is added here, because exportKey starts every key with its own CR LF.
    QByteArray out = "REGEDIT4\r\n";
    if (!exportKey(store, rootName, path, &out, error))
        return false;
    *script = out;
    return true;
}

bool ExportRegistryBranch(RegistryStore &store, const QString &rootName, const QString &keyPath,
                          const QString &fileName, QString *error)
{
    QByteArray script;
    if (!ExportRegistryScript(store, rootName, keyPath, &script, error))
        return false;
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a return before
    // that leaves an existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return setError(error, QStringLiteral("cannot create %1: %2").arg(fileName, file.errorString()));
    // The script carries the (protected) passwords and every path the user backs up.
    platform::PrivateFiles::restrict(file.handle());
    if (file.write(script) != script.size() || !file.commit())
        return setError(error, QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString()));
    return true;
}

bool ImportRegistryScript(RegistryStore &store, const QByteArray &content, QString *error)
{
    // Parsing ends before the store is touched, so a syntax error on the last line costs no
    // transaction.
    QList<TRegistryScriptOp> ops;
    if (!ParseRegistryScript(content, &ops, error))
        return false;
    return ImportRegistryOps(store, ops, error);
}

bool ImportRegistryOps(RegistryStore &store, const QList<TRegistryScriptOp> &ops, QString *error)
{
    if (!store.isOpen())
        return setError(error, QStringLiteral("the settings store %1 cannot be opened: %2")
                                   .arg(store.path(), store.errorString()));
    // The returns inside the loop leave this transaction uncommitted, which is what makes the
    // import all-or-nothing.
    platform::RegistryTransaction transaction(store);
    for (const TRegistryScriptOp &op : std::as_const(ops)) {
        bool ok = true;
        switch (op.kind) {
        case TRegistryScriptOp::CreateKey: ok = store.createKey(op.key); break;
        // Deleting a key that is not there counts as success, so a script can be applied twice.
        case TRegistryScriptOp::DeleteKey: ok = !store.keyExists(op.key) || store.deleteKey(op.key); break;
        case TRegistryScriptOp::SetValue: {
            // A password reaches the store only in its protected form, so the clear text is
            // never written to the file or its log.
            platform::RegValue value = op.value;
            QString why;
            if (!TSecretValues::Protect(store.path(), op.key, value, &why))
                return setError(error, QStringLiteral("line %1: %2").arg(op.line).arg(why));
            ok = store.setValue(op.key, value.name, value.type, value.data);
            break;
        }
        case TRegistryScriptOp::DeleteValue:
            // As with keys, a value that is already gone is no error.
            ok = !store.valueExists(op.key, op.value.name) || store.deleteValue(op.key, op.value.name);
            break;
        }
        if (!ok)
            return setError(error, QStringLiteral("line %1: %2").arg(op.line).arg(store.errorString()));
    }
    if (!transaction.commit())
        return setError(error,
                        QStringLiteral("cannot save the imported settings: %1").arg(store.errorString()));
    return true;
}

bool ReadRegistryScriptFile(const QString &fileName, QByteArray *content, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return setError(error, QStringLiteral("cannot open %1: %2").arg(fileName, file.errorString()));
    if (file.size() > MaxScriptSize)
        return setError(error, QStringLiteral("%1 is too large for a settings script").arg(fileName));
    *content = file.readAll();
    // readAll() returns whatever it got before a failure, so the error state has to be asked
    // afterwards, or a cut-off script would pass as a whole one.
    if (file.error() != QFileDevice::NoError)
        return setError(error, QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString()));
    return true;
}

bool ImportRegistryFile(RegistryStore &store, const QString &fileName, QString *error)
{
    QByteArray content;
    if (!ReadRegistryScriptFile(fileName, &content, error))
        return false;
    QString why;
    if (!ImportRegistryScript(store, content, &why))
        return setError(error, fileName + QLatin1String(", ") + why);
    return true;
}
