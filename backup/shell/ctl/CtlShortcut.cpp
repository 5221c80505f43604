// brackenholdctl shortcut ID|NAME [--name TEXT] [--folder WHERE] [--exit-when-idle]: writes a
// desktop entry that starts the task by its ID. WHERE is desktop (the default), startmenu,
// autorun, programs or a folder.
#include "CtlCommand.h"
#include "CtlSession.h"

#include "backup/scheduling/TaskShortcut.h"

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr, "Usage: brackenholdctl [--registry FILE] shortcut ID|NAME [--name TEXT]\n"
                         "         [--folder desktop|startmenu|autorun|programs|DIR] [--exit-when-idle]\n");
    return 2;
}

} // namespace

int RunCtlShortcut(const QStringList &args)
{
    QString who, name, where = QStringLiteral("desktop");
    bool exitWhenIdle = false;
    // Options and the task may come in any order. A value is taken with ++i and not examined, so
    // "--name --folder" makes "--folder" the name.
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // Without a following word an option falls through to the "--" test below: "A --name" ends
        // in the usage text.
        if (a == QLatin1String("--name") && i + 1 < args.size())
            name = args.at(++i);
        else if (a == QLatin1String("--folder") && i + 1 < args.size())
            where = args.at(++i);
        else if (a == QLatin1String("--exit-when-idle"))
            exitWhenIdle = true;
        else if (a.startsWith(QLatin1String("--")) || !who.isEmpty())
            return usage();
        else
            who = a;
    }
    if (who.isEmpty())
        return usage();
    TCtlSession session(false);
    TTask *task = session.Find(who);
    if (!task)
        return session.ExitCode();
    QString folder;
    // The words match in lower case only; any other text, "Desktop" included, is taken as a
    // folder.
    if (where == QLatin1String("desktop"))
        folder = ShortcutFolderPath(TShortcutFolder::Desktop);
    else if (where == QLatin1String("startmenu"))
        folder = ShortcutFolderPath(TShortcutFolder::StartMenu);
    else if (where == QLatin1String("autorun"))
        folder = ShortcutFolderPath(TShortcutFolder::Autorun);
    else if (where == QLatin1String("programs"))
        folder = ShortcutFolderPath(TShortcutFolder::Programs);
    else
        folder = ShortcutFolderPath(TShortcutFolder::Other, where);
    // An empty path means that no folder could be worked out, so it stops here before anything is
    // written.
    if (folder.isEmpty())
        return TCtlSession::Fail(1, QStringLiteral("no folder for the shortcut"));
    // A name left out and one of spaces only are treated alike: both give way to the default name.
    if (name.trimmed().isEmpty())
        name = DefaultShortcutName(*task);
    QString path, error;
    if (!CreateTaskShortcut(*task, name, folder, exitWhenIdle, &path, &error))
        return TCtlSession::Fail(1, error);
    // Standard output carries just the path, since errors go to standard error, so a script can
    // capture it.
    std::printf("%s\n", qPrintable(path));
    return 0;
}
