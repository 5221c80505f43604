#include "backup/scheduling/TaskStartCommand.h"

#include "platform/RegistryStore.h"

#include <QCoreApplication>
#include <QFileInfo>

QString BrackenholdProgramPath()
{
    return QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/brackenhold"))
        .absoluteFilePath();
}

TTaskStartCommand TaskStartCommand(const QString &taskId, bool exitWhenIdle, bool headless)
{
    TTaskStartCommand c;
    c.program = BrackenholdProgramPath();
    c.workingFolder = QFileInfo(c.program).absolutePath() + QLatin1Char('/');
    if (headless)
        c.arguments << QStringLiteral("--headless");
    // The store this program works on, so that a task of a store given by --registry is found.
    c.arguments << QStringLiteral("--registry")
                << QFileInfo(platform::RegistryStore::defaultPath()).absoluteFilePath();
    c.arguments << QStringLiteral("/RunTaskById=") + taskId;
    if (exitWhenIdle)
        c.arguments << QStringLiteral("/ExitWhenIdle");
    return c;
}
