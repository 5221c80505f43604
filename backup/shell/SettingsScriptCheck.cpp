/*
 * Checks a settings script against what the program itself would write, and returns one line of
 * text per finding. The first pass compares each value's key, name and type with a layout taken
 * from a sample task and the current settings. The second loads the script's tasks from an
 * in-memory store, rehearses saving them and reports values that come back changed. Lines reported
 * by the first pass are passed on in a set, so that the second does not report them again. Key
 * paths are compared in lower case and, for the layout, reduced to shapes.
 */
#include "backup/shell/SettingsScriptCheck.h"

#include "backup/config/Constants.h"
#include "backup/config/SafeRegistry.h"
#include "backup/config/Settings.h"
#include "backup/config/StoredTree.h"
#include "backup/tasks/MainData.h"
#include "backup/tasks/ScheduleItem.h"

#include <QHash>
#include <QSet>

namespace {

// An entry joins a key shape and a value name, both in lower case, so one lookup answers whether
// the value is known and which type it has.
struct Layout
{
    QHash<QString, uint32_t> types; // "key shape|value name", folded → stored type
};

// Normalised and folded once, as the keys compared with it are. It has no trailing separator, so
// callers add one where a longer sibling name must not match.
const QString &tasksRoot()
{
    static const QString root = platform::RegistryStore::normalizeKey(QLatin1String(RegTasksKey)).toLower();
    return root;
}

const QString &branchRoot()
{
    static const QString root = platform::RegistryStore::normalizeKey(QLatin1String(RegRootKey)).toLower();
    return root;
}

// A key path with list items (numbers) and named rows (archivers) made alike.
QString shape(const QString &relative)
{
    // Paths here begin with a separator, so part 0 is empty. "\list\3\sub" becomes "\list\#\sub",
    // and "\external compressors\abc" becomes "\external compressors\*", so that one sample item
    // stands for every item of its list.
    QStringList parts = relative.toLower().split(QLatin1Char('\\'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool number = false;
        parts[i].toInt(&number);
        if (number)
            parts[i] = QStringLiteral("#");
        else if (i > 0
                 && (parts[i - 1] == QLatin1String("external compressors")
                     || parts[i - 1] == QLatin1String("external encryptors")))
            parts[i] = QStringLiteral("*");
    }
    return parts.join(QLatin1Char('\\'));
}

// Adds the tree's values to the layout with the root cut off the path; the root key itself gets
// the empty shape. Values of the same shape and name share one entry, and the last type wins.
void addTree(Layout &layout, const TStoredTree &tree, const QString &root)
{
    tree.ForEach([&](const QString &path, const QList<platform::RegValue> &values) {
        const QString folded = path.toLower();
        if (!folded.startsWith(root))
            return;
        const QString rel = shape(folded.mid(root.size()));
        for (const platform::RegValue &v : values)
            layout.types.insert(rel + QLatin1Char('|') + v.name.toLower(), v.type);
    });
}

// What the programs write: a task with one item in each list, and the program-wide settings.
const Layout &layouts()
{
    // Built on the first call and kept, so the settings part reflects the settings as they were at
    // that moment.
    static const Layout layout = [] {
        Layout l;
        TTask task;
        task.ID = QStringLiteral("X");
        // Each list gets one item, because the layout knows only what the rehearsed save writes:
        // with an empty list there would be no item to take value names from.
        task.SourceFolders.push_back({QStringLiteral("/"), true, {}});
        task.Filters.push_back({});
        task.Schedules.push_back({});
        addTree(l, TMainData::Rehearse(task), tasksRoot() + QStringLiteral("\\x"));
        addTree(l,
                TStoredTree::Capture(QLatin1String(RegRootKey),
                                     [](TSafeRegistry &reg) { return Settings().Save(reg, nullptr); }),
                branchRoot());
        return l;
    }();
    return layout;
}

QString kindName(uint32_t type)
{
    switch (type) {
    case platform::RegDword: return QStringLiteral("a dword");
    case platform::RegBinary: return QStringLiteral("binary (hex:)");
    default: return QStringLiteral("text");
    }
}

// A value as a person reads it in a script: numbers as numbers, bytes as hex, texts as text.
QString shown(const platform::RegValue &v)
{
    // Numbers are stored with the lowest byte first, so the loop runs from the last byte to the
    // first: 2C 01 00 00 gives 1, then 1 * 256 + 44 = 300. A number whose data is not 4 or 8 bytes
    // long, as its type requires, falls through and is shown as hex.
    switch (v.type) {
    case platform::RegSz:
    case platform::RegExpandSz: return v.text();
    case platform::RegDword:
    case platform::RegQword:
        if (v.data.size() == (v.type == platform::RegDword ? 4 : 8)) {
            uint64_t n = 0;
            // The cast to uint8_t matters where char is signed: a byte such as FF would otherwise
            // widen to a negative number and set all the higher bits.
            for (qsizetype i = v.data.size(); i-- > 0;)
                n = n << 8 | uint8_t(v.data[i]);
            return QString::number(n);
        }
        [[fallthrough]];
    default: return QStringLiteral("hex:") + QString::fromLatin1(v.data.toHex(','));
    }
}

// Which layout a script key belongs to: the task layout (relative to the task's key), the
// settings layout (relative to the branch), or none that is checked (groups, other programs).
bool shapeOf(const QString &key, QString *out)
{
    // Tasks are tested first, so a key below the tasks key is never measured against the settings
    // layout.
    const QString folded = platform::RegistryStore::normalizeKey(key).toLower();
    if (folded.startsWith(tasksRoot() + QLatin1Char('\\'))) {
        const QString rest = folded.mid(tasksRoot().size() + 1);
        // The task's ID is cut off: "a1\list\3" leaves "\list\3" and the shape "\list\#". A key
        // that is just the ID has no separator and gets the empty shape, as the sample task's own
        // key does in addTree.
        const qsizetype cut = rest.indexOf(QLatin1Char('\\'));
        *out = shape(cut < 0 ? QString() : rest.mid(cut));
        return true;
    }
    // Values directly in the branch key are left unchecked; only keys below it count as settings.
    if (folded == branchRoot() || !folded.startsWith(branchRoot() + QLatin1Char('\\')))
        return false;
    const QString rel = folded.mid(branchRoot().size());
    if (rel.startsWith(QLatin1String("\\groups")) || rel.startsWith(QLatin1String("\\temp")))
        return false;
    *out = shape(rel);
    return true;
}

// Loads each task of the script from a scratch store and compares what it would save with
// what the script set: a value read as something else is not one the program takes.
void checkReadBack(const QList<TRegistryScriptOp> &ops, const QSet<int> &flagged, QStringList &findings)
{
    // The script's values go into a store held in memory, so the check leaves the real settings
    // store untouched.
    platform::RegistryStore scratch(QStringLiteral(":memory:"));
    QString error;
    // The pointers refer to elements of ops, which must stay unchanged while this map is in use.
    QHash<QString, QList<const TRegistryScriptOp *>> byTask;
    platform::RegistryTransaction transaction(scratch);
    for (const TRegistryScriptOp &op : ops) {
        if (op.kind != TRegistryScriptOp::SetValue)
            continue;
        const QString folded = platform::RegistryStore::normalizeKey(op.key).toLower();
        if (!folded.startsWith(tasksRoot() + QLatin1Char('\\')))
            continue;
        const QString id = folded.mid(tasksRoot().size() + 1).section(QLatin1Char('\\'), 0, 0);
        scratch.setValue(op.key, op.value.name, op.value.type, op.value.data);
        byTask[id].append(&op);
    }
    TSafeRegistry reg(&scratch);
    for (auto it = byTask.cbegin(); it != byTask.cend(); ++it) {
        TTask task;
        task.LoadFromRegistry(reg, QLatin1String(RegTasksKey) + QLatin1Char('\\') + it.key());
        task.ID = it.key(); // the rehearsal writes under the script's own key
        // Holds what the task would save after loading, keyed by path below the task and value
        // name, so that each script value can be looked up directly.
        QHash<QString, platform::RegValue> saved;
        const QString taskRoot = tasksRoot() + QLatin1Char('\\') + task.ID.toLower();
        TMainData::Rehearse(task).ForEach([&](const QString &path, const QList<platform::RegValue> &values) {
            const QString rel = path.toLower().mid(taskRoot.size());
            for (const platform::RegValue &v : values)
                saved.insert(rel + QLatin1Char('|') + v.name.toLower(), v);
        });
        const QString scriptRoot = tasksRoot() + QLatin1Char('\\') + it.key();
        for (const TRegistryScriptOp *op : it.value()) {
            const QString rel =
                platform::RegistryStore::normalizeKey(op->key).toLower().mid(scriptRoot.size());
            const auto now = saved.constFind(rel + QLatin1Char('|') + op->value.name.toLower());
            // Passed over are lines already reported, values the rehearsal does not save, secrets
            // saved as ClearSecretType, and the ID, which was overwritten above with the folded
            // key and could differ in case alone.
            if (flagged.contains(op->line) || now == saved.cend()
                || now->type == TSafeRegistry::ClearSecretType
                || op->value.name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
                continue;
            // Data is compared only under the same type, since equal content may be stored
            // differently under another. If loading turned a dword 300 into 100, the finding would
            // show both numbers. The three texts go into one arg call, so a "%3" inside a value is
            // not taken for a placeholder.
            if (now->type == op->value.type && now->data != op->value.data)
                findings
                    << QStringLiteral(
                           "line %1: \"%2\" is not a value the program takes for \"%3\"; it reads as \"%4\"")
                           .arg(op->line)
                           .arg(shown(op->value), op->value.name, shown(*now));
        }
    }
}

} // namespace

// Findings of the first pass come in script order. Those of the read-back follow, grouped by task
// in the unspecified order of a QHash.
QStringList CheckSettingsScript(const QList<TRegistryScriptOp> &ops)
{
    QStringList findings;
    QSet<int> flagged;
    const Layout &layout = layouts();
    for (const TRegistryScriptOp &op : ops) {
        QString keyShape;
        // Deletions and keys outside both layouts are skipped without a finding.
        if (op.kind != TRegistryScriptOp::SetValue || !shapeOf(op.key, &keyShape))
            continue;
        const auto known = layout.types.constFind(keyShape + QLatin1Char('|') + op.value.name.toLower());
        if (known == layout.types.cend()) {
            findings << QStringLiteral("line %1: the program never reads a value \"%2\" in this key")
                            .arg(op.line)
                            .arg(op.value.name);
            flagged.insert(op.line);
            continue;
        }
        // A secret marked ClearSecretType in the layout is expected as plain text in a script.
        const uint32_t expected = *known == TSafeRegistry::ClearSecretType ? platform::RegSz : *known;
        const bool textual = [](uint32_t t) {
            return t == platform::RegSz || t == platform::RegExpandSz;
        }(op.value.type);
        // Expandable text is accepted where plain text is expected, but not text for a dword or
        // binary value.
        if (op.value.type != expected && !(textual && expected == platform::RegSz)) {
            findings << QStringLiteral("line %1: \"%2\" must be %3")
                            .arg(op.line)
                            .arg(op.value.name, kindName(expected));
            flagged.insert(op.line);
        }
    }
    checkReadBack(ops, flagged, findings);
    return findings;
}
