#include "recovery/HeadlessRun.h"

#include "recovery/FileFormats.h"
#include "recovery/MessageFormat.h"
#include "recovery/RecoveryMain.h"
#include "recovery/RecoveryPaths.h"
#include "recovery/RecoverySession.h"
#include "recovery/RecoverySettings.h"
#include "recovery/UndelLib.h"

#include "common/Language.h"
#include "platform/Paths.h"
#include "platform/RegistryStore.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <string>

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void onSignal(int)
{
    g_interrupted = 1;
}

// SIGINT and SIGTERM end the run in order (scans stop, the run is aborted) instead of killing it.
struct SignalGuard
{
    using Handler = void (*)(int);
    Handler oldInt, oldTerm;
    SignalGuard()
    {
        g_interrupted = 0;
        oldInt = std::signal(SIGINT, onSignal);
        oldTerm = std::signal(SIGTERM, onSignal);
    }
    ~SignalGuard()
    {
        std::signal(SIGINT, oldInt);
        std::signal(SIGTERM, oldTerm);
    }
};

// Answers as the auto-pilot needs: nothing is asked, collisions are renamed.
class THeadlessQuestions : public TRecoveryQuestions
{
public:
    explicit THeadlessQuestions(QTextStream &out) : m_out(out) {}

    bool AskRecoverTarget(QString &, bool &, bool) override { return true; }
    TProbableSizeAnswer AskProbableSize(TBaseElement &, const TFormat &format) override
    {
        TProbableSizeAnswer a;
        a.action = TProbableSizeAnswer::Recover;
        a.sizeKbText = QString::number(format.DefaultSizeKb);
        a.scope = TProbableSizeAnswer::ThisFile;
        return a;
    }
    TExistsChoice AskFileExists(const QString &) override { return TExistsChoice::Rename; }
    bool AskSaveAs(const QString &, const QString &, QString &) override { return false; }
    bool ConfirmStopScan() override { return true; }
    bool ConfirmStopRecovery() override { return true; }
    bool ConfirmRemoveFormat(const QString &) override { return false; }
    void ShowError(const QString &text) override { m_out << text << Qt::endl; }

private:
    QTextStream &m_out;
};

QString canonical(const QString &path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : c;
}

std::vector<TBaseElement *> everything(const TBaseSortedList &list)
{
    std::vector<TBaseElement *> out;
    out.reserve(size_t(list.Count()));
    for (const auto &e : list)
        out.push_back(e.get());
    return out;
}

} // namespace

QString HeadlessUsage()
{
    return QStringLiteral(
        "Usage: thimbleshorepro --headless --image FILE [--image FILE...] --target DIR\n"
        "                       [--whole-drive] [--all-types] [--keep-structure] [--drive DEVICE]\n"
        "                       [--registry FILE]\n"
        "Scans each disk image or device (file system, then clusters) and recovers every file\n"
        "found into DIR.\n"
        "\n"
        "Options:\n"
        "  --headless          run without windows (this build has no others)\n"
        "  --image FILE        a disk image to scan; may be given more than once\n"
        "  --drive DEVICE      a device to scan (e.g. /dev/sdb1); may be given more than once\n"
        "  --target DIR        the folder the found files are recovered into\n"
        "  --whole-drive       also search occupied space and list existing files\n"
        "  --all-types         search every file format (otherwise the stored selection applies)\n"
        "  --keep-structure    rebuild the folders of the scanned volume under DIR\n"
        "  --registry FILE     the settings store (default $ZELVANTO_REGISTRY, else\n"
        "                      $XDG_CONFIG_HOME/zelvanto/registry.db)\n"
        "  -h, --help          print this help and exit\n"
        "  --version           print the version and exit\n"
        "\n"
        "Exit status: 0 every file was recovered; 1 a scan or a recovery failed, or the settings\n"
        "store could not be opened; 2 wrong usage.\n");
}

int RunHeadless(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption headless(QStringLiteral("headless"));
    const QCommandLineOption image(QStringLiteral("image"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption drive(QStringLiteral("drive"), QString(), QStringLiteral("DEVICE"));
    const QCommandLineOption target(QStringLiteral("target"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption wholeDrive(QStringLiteral("whole-drive"));
    const QCommandLineOption allTypes(QStringLiteral("all-types"));
    const QCommandLineOption keepStructure(QStringLiteral("keep-structure"));
    const QCommandLineOption registry(QStringLiteral("registry"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")});
    parser.addOptions({headless, image, drive, target, wholeDrive, allTypes, keepStructure, registry, help});

    if (!parser.parse(arguments)) {
        err << parser.errorText() << "\n" << HeadlessUsage();
        return 2;
    }
    if (parser.isSet(help)) {
        out << HeadlessUsage();
        return 0;
    }
    const QStringList images = parser.values(image);
    const QStringList devices = parser.values(drive);
    if (!parser.isSet(headless) || !parser.positionalArguments().isEmpty() || parser.value(target).isEmpty()
        || (images.isEmpty() && devices.isEmpty()) || parser.values(target).size() > 1) {
        err << HeadlessUsage();
        return 2;
    }

    const SignalGuard signalGuard;
    if (parser.isSet(registry))
        platform::RegistryStore::setDefaultPath(parser.value(registry));
    TRecoverySession session;
    if (!session.Start(false)) {
        err << FormatMessage(LangStr("ERROR: %s", "strErrorMessage"), {session.Store.errorString()}) << Qt::endl;
        return 1;
    }
    TRecoverySettings &settings = session.Settings;
    TDataStorage &formats = session.Formats;
    if (!settings.GlobalLanguage.isEmpty())
        LoadLanguageFile(settings.GlobalLanguage);

    // This run's choices; none of them is saved.
    QString folder = QDir::cleanPath(QDir(parser.value(target)).absolutePath());
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    settings.RecoveryTargetFolder = folder;
    settings.RecoveryAutoPilot = true;
    settings.RecoverySearchExisting = parser.isSet(wholeDrive);
    settings.RecoveryKeepFolderStructure = parser.isSet(keepStructure);
    settings.ConfirmationsFileOverwrite = true;  // collisions are asked, and answered Rename
    settings.ConfirmationsScanAbort = false;
    settings.ConfirmationsRecoveryAbort = false;
    if (parser.isSet(allTypes)) {
        for (auto &f : formats.Formats) {
            if (!f->Deleted)
                f->Search = true;
        }
    }
    if (!ValidateAndCreateFolder(folder)) {
        out << FormatMessage(LangStr("Can't create folder %s", "strCantCreateFolder"), {folder}) << Qt::endl;
        return 1;
    }

    undellib::Initialize();
    DriveListDevices(devices.isEmpty() ? 0 : 1);
    DriveClearImages();
    bool failed = false;
    QStringList addedImages;
    for (const QString &file : images) {
        const std::wstring w = canonical(file).toStdWString();
        if (!QFileInfo(file).isFile() || !DriveAddImage(w.c_str())) {
            const QString why = QFileInfo(file).isFile() ? undellib::LastError() : QStringLiteral("not a file");
            out << FormatMessage(LangStr("ERROR: %s", "strErrorMessage"), {file + QStringLiteral(": ") + why}) << Qt::endl;
            failed = true;
            continue;
        }
        addedImages.append(canonical(file));
    }

    THeadlessQuestions questions(out);
    TRecoveryMain main(settings, formats, questions);
    QObject::connect(&main, &TRecoveryMain::LogLine, [&out](int, const QString &text) { out << text << Qt::endl; });
    TSilentProgress progress;

    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!g_interrupted)
            return;
        main.State[scanFileSystem].Cancelled = true;
        main.State[scanClusters].Cancelled = true;
        progress.Abort();
        std::atomic_ref<int32_t>(const_cast<int32_t &>(undellib::ScanParams().RunFlag)).store(0);
    });
    watch.start(100);

    main.LoadDrivesList();
    std::vector<TRecoveryDrivePtr> work;
    auto pick = [&](const QString &wanted, bool isImage) {
        bool found = false;
        for (const auto &d : main.Drives()) {
            if (d->IsImage() == isImage && canonical(d->Path()) == wanted) {
                work.push_back(d);
                found = true;
            }
        }
        if (!found) {
            out << FormatMessage(LangStr("ERROR: %s", "strErrorMessage"), {wanted + QStringLiteral(": no such drive")})
                << Qt::endl;
            failed = true;
        }
    };
    for (const QString &file : addedImages)
        pick(file, true);
    for (const QString &device : devices)
        pick(canonical(device), false);

    for (const auto &d : work) {
        if (g_interrupted)
            break;
        if (TRecoveryMain::TargetOnDrive(folder, *d)) {
            out << LangStr("The destination folder is on the same drive with the source. You should change the "
                           "destination location for recovered files.",
                           "strSameDiskError")
                << Qt::endl;
            failed = true;
            continue;
        }
        main.SelectDrive(nullptr);
        main.SelectDrive(d);
        main.StartScanFileSystem();
        const TScanState &fs = main.State[scanFileSystem];
        if (fs.InitFailed && fs.InitResult < 0) {
            failed = true;
            continue;
        }
        if (!fs.Cancelled && !main.DoRealRecovery(true, everything(main.FileSystemList), progress))
            failed = true;
        if (fs.Cancelled || g_interrupted)
            break;
        main.StartScanDriveSectors();
        const TScanState &cs = main.State[scanClusters];
        if (cs.SearchFailed)
            failed = true;
        if (!cs.Cancelled && !main.DoRealRecovery(false, everything(main.ClusterList), progress))
            failed = true;
    }

    watch.stop();
    if (g_interrupted)
        failed = true;
    Library_Finalize();
    return failed ? 1 : 0;
}
