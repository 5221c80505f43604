// thimbleshorepro: the file recovery program. With --headless it runs without windows; otherwise
// it starts the recovery wizard.
#include "Version.h"
#include "recovery/HeadlessRun.h"

#ifdef BH_WITH_GUI
#include "recovery/ThumbnailDecoder.h"
#include "recovery/gui/WizardStart.h"

#include <QApplication>
#endif

#include <QCoreApplication>
#include <QTextStream>

#include <cstring>

namespace {

// Looks at the raw arguments because the answer decides which application object to create. Only
// whole arguments match, so --headless=1 is not recognized.
bool hasArgument(int argc, char *argv[], const char *wanted)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], wanted) == 0)
            return true;
    }
    return false;
}

// The run without windows: needs no display.
int startHeadless(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("thimbleshorepro"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    // In a build with windows this is reached only together with --headless; --help without it is
    // answered in main with the wizard's text.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        out << HeadlessUsage();
        return 0;
    }
    const int status = RunHeadless(args, out, err);
    out.flush();
    err.flush();
    return status;
}

#ifdef BH_WITH_GUI
// The wizard.
int startWizard(int argc, char *argv[])
{
    InstallThumbnailDecoder();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("thimbleshorepro"));
    QApplication::setApplicationDisplayName(QStringLiteral("ThimbleshorePro"));
    QApplication::setDesktopFileName(QStringLiteral("thimbleshorepro"));
    // Taken from QApplication and not from argv, as Qt removes the options it handles itself, such
    // as -style.
    return RunWizard(app, QApplication::arguments());
}
#endif

} // namespace

// The order of the tests sets the precedence: --version wins over everything, then --headless,
// then --help. The version and the wizard's help are printed before a QApplication exists, so they
// work without a display.
int main(int argc, char *argv[])
{
    if (hasArgument(argc, argv, "--version")) {
        QTextStream(stdout) << "thimbleshorepro " << BH_VERSION << "\n";
        return 0;
    }
    if (hasArgument(argc, argv, "--headless"))
        return startHeadless(argc, argv);
#ifdef BH_WITH_GUI
    if (hasArgument(argc, argv, "--help") || hasArgument(argc, argv, "-h")) {
        QTextStream(stdout) << WizardUsage();
        return 0;
    }
    return startWizard(argc, argv);
#else
    // Built without windows: the headless run is the program.
    return startHeadless(argc, argv);
#endif
}
