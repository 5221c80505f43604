// brackenhold: the program. (Start-up, single instance and the scheduler come with the shell.)
#include <QCoreApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brackenhold"));
    if (app.arguments().contains(QStringLiteral("--has-gui")))
        return 1;
    return app.exec();
}
