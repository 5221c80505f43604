/*
 * Runs the windowed program from the command line to the exit status. RunWizard checks the
 * arguments, catches signals, starts the session, registers the disk images and only then creates
 * windows. The main form lives in an inner block, so it is gone before the session writes the
 * settings and the library is finalized. Termination signals travel through a socket pair: the
 * handler writes a byte, and a notifier in the event loop reads it and closes the form.
 */
#include "recovery/gui/WizardStart.h"

#include "recovery/HeadlessRun.h"
#include "recovery/MessageFormat.h"
#include "recovery/RecoveryDrive.h"
#include "recovery/RecoveryMain.h"
#include "recovery/RecoverySession.h"
#include "recovery/UndelLib.h"
#include "recovery/gui/DrivesPage.h"
#include "recovery/gui/LanguageDialog.h"
#include "recovery/gui/MainForm.h"
#include "recovery/gui/QuickStartDialog.h"
#include "recovery/gui/SplashWindow.h"

#include "common/Language.h"
#include "platform/RegistryStore.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Index 0 is read by the notifier and index 1 written by the handler. The value -1 means that no
// signals are being caught.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write are allowed; Qt calls
// have to wait for the event loop.
extern "C" void onTerminate(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

// SIGTERM, SIGINT and SIGHUP close the wizard in order (settings are written) instead of killing
// it. They are caught from the start; one that arrives before the window exists closes it as
// soon as the event loop runs.
void catchSignals()
{
    // On failure the handlers are not installed and the signals keep their former effect.
    // SOCK_CLOEXEC keeps the sockets out of programs started with exec.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    struct sigaction sa = {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    // System calls interrupted by one of these signals are resumed where possible instead of
    // failing with EINTR.
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

void closeOnSignals(TMainForm &form)
{
    if (g_signalPipe[0] < 0)
        return;
    // A child of the form, so it stops with it. A byte written earlier is still waiting in the
    // socket and fires the notifier once events are processed.
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &form);
    QObject::connect(notifier, &QSocketNotifier::activated, &form, [&form] {
        char c;
        // Takes the byte out; otherwise the notifier would fire again and again.
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &c, 1);
        form.ForceClose();
    });
}

} // namespace

QString WizardUsage()
{
    QString headless = HeadlessUsage();
    // The replacement has the same seven characters in width, so the headless lines align under
    // the wizard's own usage line.
    headless.replace(QStringLiteral("Usage: "), QStringLiteral("       "));
    return QStringLiteral("Usage: thimbleshorepro [--image FILE]... [--images-only] [--registry FILE]\n")
           + headless
           + QStringLiteral(
               "\n"
               "Wizard:\n"
               "Without --headless the recovery wizard starts: choose a drive or disk image, the file types\n"
               "and the scan mode, look through the found files and recover the ones you mark.\n"
               "  --image FILE     add a disk image to the wizard's drive list; may be given more than once\n"
               "  --images-only    list disk images only, no block devices\n");
}

int RunWizard(QApplication &app, const QStringList &arguments)
{
    QCommandLineParser parser;
    // Makes "-image" mean "--image" instead of a row of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption image(QStringLiteral("image"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption imagesOnly(QStringLiteral("images-only"));
    const QCommandLineOption registry(QStringLiteral("registry"), QString(), QStringLiteral("FILE"));
    parser.addOptions({image, imagesOnly, registry});
    QTextStream err(stderr);
    // parse only reports errors, where process would end the program itself. The list must start
    // with the program's name, which the parser skips. Stray arguments are no parser error, hence
    // the separate text.
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        err << (parser.errorText().isEmpty() ? QStringLiteral("thimbleshorepro: unexpected arguments")
                                             : parser.errorText())
            << "\n"
            << WizardUsage();
        return 2;
    }
    catchSignals();
    // Must precede session.Start, so that the session finds the chosen file as the default.
    if (parser.isSet(registry))
        platform::RegistryStore::setDefaultPath(parser.value(registry));
    // Closing the message box, the language dialog or the splash window must not end the program;
    // only the form's Closed signal does.
    app.setQuitOnLastWindowClosed(false);

    // Settings, formats and the engine come first, before any window.
    TRecoverySession session;
    const bool storeOpen = session.Start(true);
    TRecoverySettings &settings = session.Settings;
    // Loaded before the store's failure is reported, so that even this message can appear in the
    // user's language.
    if (!settings.GlobalLanguage.isEmpty())
        LoadLanguageFile(settings.GlobalLanguage);
    if (!storeOpen)
        QMessageBox::warning(
            nullptr, LangStr("Error", "strError"),
            FormatMessage(LangStr("ERROR: %s", "strErrorMessage"), {session.Store.errorString()}));
    if (parser.isSet(imagesOnly))
        DriveListDevices(0);
    DriveClearImages();
    QStringList badImages, goodImages;
    for (const QString &file : parser.values(image)) {
        const std::wstring w = QFileInfo(file).absoluteFilePath().toStdWString();
        // Folders and missing paths are rejected before the engine sees them. The names are kept
        // as typed, for the messages shown later.
        if (!QFileInfo(file).isFile() || !DriveAddImage(w.c_str()))
            badImages.append(file);
        else
            goodImages.append(file);
    }

    const bool firstStart = settings.GlobalFirstStart;
    if (firstStart)
        settings.GlobalLanguage = TLanguageDialog::Ask(settings.GlobalLanguage);

    // Declared outside the form's block, so the splash window outlives the form whose signal it
    // receives.
    TSplashWindow splash(settings.GlobalSplashDelay);
    if (settings.GlobalSplashShow) {
        splash.show();
        app.processEvents();
    }
    int status = 0;
    {
        TMainForm form(session);
        // A signal may close the window before the event loop runs (while the drives are read).
        bool closed = false;
        // quit has no effect before exec has started, so the flag records an early close, and the
        // steps below skip showing the form and entering the loop.
        QObject::connect(&form, &TMainForm::Closed, &app, [&closed, &app] {
            closed = true;
            app.quit();
        });
        closeOnSignals(form);
        QObject::connect(&form.Main(), &TRecoveryMain::DriveExamined, &splash, [&form, &splash](int index) {
            // When no record exists for the index, its number is shown instead of the drive's
            // text.
            const TDriveRecord *rec = DriveGetInformation(index);
            splash.Examining(rec ? TRecoveryDrive(*rec).DriveText() : QString::number(index));
        });
        // The drive list; the first image named on the command line is chosen.
        if (goodImages.isEmpty() || !form.Drives()->AddImage(goodImages.first()))
            form.Main().LoadDrivesList();
        if (!splash.isVisible())
            splash.close();
        if (!closed)
            form.show();
        if (!closed) {
            for (const QString &file : badImages) {
                auto *box = new QMessageBox(
                    QMessageBox::Critical, LangStr("Error", "strError"),
                    FormatMessage(LangStr("Can't open the disk image %s: %s", "strCantOpenImage"),
                                  {file, QFileInfo(file).isFile() ? undellib::LastError()
                                                                  : LangStr("not a file", "strNotAFile")}),
                    QMessageBox::Ok, &form);
                box->setAttribute(Qt::WA_DeleteOnClose);
                // open returns at once, so several boxes can be up and the event loop below still
                // starts. Each box deletes itself when closed.
                box->open();
            }
            if (firstStart) {
                auto *quick = new TQuickStartDialog(&form);
                quick->setAttribute(Qt::WA_DeleteOnClose);
                quick->show();
            }
        }
        settings.GlobalFirstStart = false;
        if (!closed)
            app.exec();
    }
    splash.hide();
    // Settings and formats reach the store once, here.
    if (!session.Finish()) {
        err << "thimbleshorepro: "
            << FormatMessage(LangStr("ERROR: %s", "strErrorMessage"), {session.Store.errorString()}) << "\n";
        // The windows are gone by now, so a failed save is reported on standard error and through
        // the exit status.
        status = 1;
    }
    Library_Finalize();
    return status;
}
