// brackenholdctl show ID|NAME: every stored setting of a task, one per line, passwords
// masked. brackenholdctl set ID|NAME KEY=VALUE...: changes settings by the names show prints
// (a bare value name is enough when only one key holds it); VALUE "-" reads the value from
// the first line of standard input, so that no password appears in the process list.
#include "CtlCommand.h"
#include "CtlSession.h"
#include "CtlTaskValues.h"

#include "backup/config/Constants.h"
#include "backup/config/SafeRegistry.h"
#include "platform/PasswordProtection.h"

#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

int usage(const char *text)
{
    std::fprintf(stderr, "Usage: brackenholdctl [--registry FILE] %s\n", text);
    return 2;
}

// The one value `key` names: a full path as show prints it, or a bare value name.
const TCtlTaskValue *findValue(const QList<TCtlTaskValue> &values, const QString &key, QString *why)
{
    const TCtlTaskValue *found = nullptr;
    for (const TCtlTaskValue &v : values) {
        if (v.Path().compare(key, Qt::CaseInsensitive) == 0)
            return &v;
        if (!key.contains(QLatin1Char('\\')) && v.value.name.compare(key, Qt::CaseInsensitive) == 0) {
            if (found) {
                *why = QStringLiteral("\"%1\" is in several keys (%2, %3): give its key too")
                           .arg(key, found->Path(), v.Path());
                return nullptr;
            }
            found = &v;
        }
    }
    if (!found)
        *why = QStringLiteral("the task has no setting \"%1\" (see brackenholdctl show)").arg(key);
    return found;
}

bool writeValue(platform::RegistryStore &store, const QString &key, const platform::RegValue &v, QString *why)
{
    if (v.type != TSafeRegistry::ClearSecretType) {
        if (store.setValue(key, v.name, v.type, v.data))
            return true;
        *why = store.errorString();
        return false;
    }
    QString stored = v.text();
    if (!stored.isEmpty()) {
        const auto prot = platform::PasswordProtection::protect(store.path(), stored);
        if (!prot) {
            *why = QStringLiteral("the password key file cannot be used");
            return false;
        }
        stored = *prot;
    }
    if (store.setText(key, v.name, platform::RegSz, stored))
        return true;
    *why = store.errorString();
    return false;
}

} // namespace

int RunCtlShow(const QStringList &args)
{
    if (args.size() != 1)
        return usage("show ID|NAME");
    TCtlSession session(false);
    const TTask *task = session.Find(args.first());
    if (!task)
        return session.ExitCode();
    QTextStream out(stdout);
    for (const TCtlTaskValue &v : TaskValues(*task))
        out << v.Path() << " = " << ShowValue(v.value) << '\n';
    return 0;
}

int RunCtlSet(const QStringList &args)
{
    if (args.size() < 2)
        return usage("set ID|NAME KEY=VALUE...   (VALUE - reads it from standard input)");
    TCtlSession session;
    TTask *task = session.Find(args.first());
    if (!task)
        return session.ExitCode();
    const QString taskKey = QLatin1String(RegTasksKey) + QLatin1Char('\\') + task->ID;
    const QList<TCtlTaskValue> before = TaskValues(*task);

    platform::RegistryTransaction transaction(session.Store());
    QList<QPair<QString, platform::RegValue>> written;
    for (const QString &assignment : args.mid(1)) {
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return TCtlSession::Fail(2, QStringLiteral("\"%1\" is not KEY=VALUE").arg(assignment));
        QString why;
        const TCtlTaskValue *target = findValue(before, assignment.left(eq), &why);
        if (!target)
            return TCtlSession::Fail(2, why);
        QString text = assignment.mid(eq + 1);
        if (text == QLatin1String("-")) {
            std::string line;
            std::getline(std::cin, line);
            text = QString::fromStdString(line);
        }
        platform::RegValue value;
        if (!ParseValue(text, target->value, &value, &why))
            return TCtlSession::Fail(2, QStringLiteral("%1: %2").arg(target->Path(), why));
        const QString key = target->subKey.isEmpty() ? taskKey : taskKey + QLatin1Char('\\') + target->subKey;
        if (!writeValue(session.Store(), key, value, &why))
            return TCtlSession::Fail(1, why);
        written.append({target->Path(), value});
    }
    // The task as the program will read it: a value it cannot take (an unknown word for a
    // choice, a number out of range) reads back differently and is refused.
    TTask reread;
    reread.LoadFromRegistry(session.Reg(), taskKey);
    const QList<TCtlTaskValue> after = TaskValues(reread);
    for (const auto &[path, value] : written) {
        QString why;
        const TCtlTaskValue *now = findValue(after, path, &why);
        if (!now || now->value.type != value.type || now->value.data != value.data)
            return TCtlSession::Fail(
                2, QStringLiteral("%1: \"%2\" is not a value the task can take (it reads back as \"%3\")")
                       .arg(path, ShowValue(value), now ? ShowValue(now->value) : QString()));
    }
    if (!transaction.commit())
        return TCtlSession::Fail(1,
                                 QStringLiteral("settings not saved: %1").arg(session.Store().errorString()));
    TCtlSession::Announce();
    return 0;
}
