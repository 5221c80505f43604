// thimbleshorepro: the file recovery program. This build runs it without windows (--headless).
#include "recovery/HeadlessRun.h"
#include "Version.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("thimbleshorepro"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    if (args.contains(QStringLiteral("--version"))) {
        out << "thimbleshorepro " << BH_VERSION << "\n";
        return 0;
    }
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        out << HeadlessUsage();
        return 0;
    }
    if (!args.contains(QStringLiteral("--headless"))) {
        err << "thimbleshorepro: the wizard windows are not part of this build; use --headless.\n"
            << HeadlessUsage();
        return 2;
    }
    const int status = RunHeadless(args, out, err);
    out.flush();
    err.flush();
    return status;
}
