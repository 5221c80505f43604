/*
 * Turns a command line into one unattended run of scans and recovery. RunHeadless parses the
 * options, lays them over the session's stored settings and formats, registers the images with the
 * engine, and then takes the chosen drives one at a time through file-system scan, recovery,
 * cluster scan and recovery. THeadlessQuestions answers what TRecoveryMain would otherwise ask a
 * user, and Totals sums the counters of both scans for the summary line. An interrupt travels from
 * the signal handler through g_interrupted to a polling timer, which cancels the scans and the
 * recovery.
 */
#include "recovery/HeadlessRun.h"
#include "recovery/DeviceAccess.h"

#include "recovery/BaseElement.h"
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

// volatile sig_atomic_t is the type a signal handler may portably write while normal code reads
// it.
volatile std::sig_atomic_t g_interrupted = 0;

// Sets the flag and nothing more, because stream, Qt or engine calls are not allowed inside a
// signal handler. The timer and the drive loop in RunHeadless act on it.
extern "C" void onSignal(int) { g_interrupted = 1; }

// SIGINT and SIGTERM end the run in order (scans stop, the run is aborted) instead of killing it.
struct SignalGuard
{
    using Handler = void (*)(int);
    Handler oldInt, oldTerm;
    SignalGuard()
    {
        // Cleared before the handlers go in, so an interrupt from an earlier run in the same
        // process does not stop this one, and a signal arriving right after installation is not
        // lost.
        g_interrupted = 0;
        oldInt = std::signal(SIGINT, onSignal);
        oldTerm = std::signal(SIGTERM, onSignal);
    }
    // Puts back the handlers that std::signal returned, so the caller's own handling of both
    // signals resumes on every return path.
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
    explicit THeadlessQuestions(QTextStream &out)
        : m_out(out)
    {
    }

    // Accepts without touching the reference arguments, so the values the caller passed in stand.
    bool AskRecoverTarget(QString &, bool &, bool) override { return true; }
    // Answers with the format's own default size as text, e.g. a DefaultSizeKb of 512 gives "512".
    // The scope is this one file, so the default of one format is not carried over to files of
    // another.
    TProbableSizeAnswer AskProbableSize(TBaseElement &, const TFormat &format) override
    {
        TProbableSizeAnswer a;
        a.action = TProbableSizeAnswer::Recover;
        a.sizeKbText = QString::number(format.DefaultSizeKb);
        a.scope = TProbableSizeAnswer::ThisFile;
        return a;
    }
    // Reached because RunHeadless turns ConfirmationsFileOverwrite on; the two belong together to
    // keep existing files from being overwritten.
    TExistsChoice AskFileExists(const QString &) override { return TExistsChoice::Rename; }
    bool AskSaveAs(const QString &, const QString &, QString &) override { return false; }
    bool ConfirmStopScan() override { return true; }
    bool ConfirmStopRecovery() override { return true; }
    // Refuses, so an unattended run cannot remove a format from the database.
    bool ConfirmRemoveFormat(const QString &) override { return false; }
    void ShowError(const QString &text) override { m_out << text << Qt::endl; }

private:
    // Borrowed from the caller of RunHeadless; it has to outlive this object.
    QTextStream &m_out;
};

// Resolves symbolic links, so that a link such as /dev/disk/by-uuid/... compares equal to the
// device it points to. canonicalFilePath is empty for a path that does not exist; the cleaned
// absolute path is used then, which keeps error messages readable.
QString canonical(const QString &path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : c;
}

// Collects borrowed pointers; the list stays the owner, so the result must not be used after the
// list is cleared or rebuilt.
std::vector<TBaseElement *> everything(const TBaseSortedList &list)
{
    std::vector<TBaseElement *> out;
    out.reserve(size_t(list.Count()));
    for (const auto &e : list)
        out.push_back(e.get());
    return out;
}

} // namespace

// The formats a --types list names, by extension or title; unknown names are returned in `unknown`.
std::vector<TFormat *> formatsNamed(const TDataStorage &formats, const QString &list, QStringList &unknown)
{
    std::vector<TFormat *> out;
    for (QString token : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Matching ignores case, outer blanks and one leading dot: " .jpg" becomes "JPG".
        token = token.trimmed().toUpper();
        if (token.startsWith(QLatin1Char('.')))
            token.remove(0, 1);
        // A lone "." is empty by now. It has to be dropped, because splitting an empty
        // FileExtensions gives one empty entry, which an empty token would match.
        if (token.isEmpty())
            continue;
        bool any = false;
        for (const auto &f : formats.Formats) {
            if (f->Deleted)
                continue;
            QStringList exts;
            for (const QString &e : f->FileExtensions.split(QLatin1Char(',')))
                exts.append(e.trimmed().toUpper());
            if (exts.contains(token) || f->Title.trimmed().toUpper() == token
                || f->DefaultExtension.trimmed().toUpper() == token) {
                // The search goes on after a hit, since several formats may share an extension.
                // Two tokens can also name the same format, as in "jpg,jpeg", and it is then
                // returned twice; the caller merely sets a flag on it, so that does no harm.
                out.push_back(f.get());
                any = true;
            }
        }
        if (!any)
            unknown.append(token);
    }
    return out;
}

// "deleted", "existing" or "deleted, no content" (a name without size or data location).
QString stateText(const TBaseElement &e)
{
    // Tested first, so the missing content is reported whatever IsDeleted says.
    if (e.Flags() & FOUND_FLAG_NO_CONTENT)
        return QStringLiteral("deleted, no content");
    return e.IsDeleted() ? QStringLiteral("deleted") : QStringLiteral("existing");
}

void printList(QTextStream &out, const QString &title, TBaseSortedList &list)
{
    out << title << Qt::endl;
    for (const auto &e : list) {
        const QString size = e->Size() < 0 ? QStringLiteral("?") : QString::number(e->Size());
        // mid(1) drops the leading dot, so ".jpg" prints as "JPG". The state column is 19 wide,
        // the length of "deleted, no content". Elements with a positive record Id show their full
        // path, the others just their display name.
        out << "  " << size.rightJustified(12) << "  " << e->Extension().mid(1).toUpper().leftJustified(6)
            << "  " << stateText(*e).leftJustified(19) << "  "
            << (e->Record().Id > 0 ? e->Path() : e->DisplayName()) << Qt::endl;
    }
}

// Sums over the scanned drives. Add is called at most once per drive, after its last scan; a
// second call for the same drive would count its files twice.
struct Totals
{
    int foundFileSystem = 0, foundClusters = 0, recovered = 0, skipped = 0, failed = 0, alreadyListed = 0;
    qint64 bytes = 0;
    void Add(const TScanState &fs, const TScanState &cs)
    {
        foundFileSystem += fs.FilesFound;
        foundClusters += cs.FilesFound;
        alreadyListed += cs.AlreadyListed;
        // Files are recovered from both lists, so these counters are taken from both states, while
        // alreadyListed comes from the cluster scan alone.
        for (const TScanState *s : {&fs, &cs}) {
            recovered += s->RecoveredCount;
            skipped += s->SkippedCount;
            failed += s->FailedCount;
            bytes += s->RecoveredBytes;
        }
    }
};

// The options in RunHeadless carry no descriptions, so this text is maintained by hand: a new
// option has to be added in both places.
QString HeadlessUsage()
{
    return QStringLiteral(
        "Usage: thimbleshorepro --headless --image FILE [--image FILE...] (--target DIR | --list)\n"
        "                       [--whole-drive] [--all-types | --types LIST] [--keep-structure]\n"
        "                       [--drive DEVICE] [--registry FILE]\n"
        "Scans each disk image or device (file system, then clusters) and recovers every file\n"
        "found into DIR, or lists them.\n"
        "\n"
        "Options:\n"
        "  --headless          run without windows (without it, the wizard opens)\n"
        "  --image FILE        a disk image to scan; may be given more than once\n"
        "  --drive DEVICE      a device to scan (e.g. /dev/sdb1); may be given more than once\n"
        "  --target DIR        the folder the found files are recovered into\n"
        "  --list              print the found files (size, type, state, name); recover nothing\n"
        "  --whole-drive       also search occupied space and list existing files\n"
        "  --all-types         search every file format and list every file the file system\n"
        "                      names (otherwise the stored selection applies)\n"
        "  --types LIST        search these formats: extensions or names, comma-separated\n"
        "                      (e.g. jpg,png,pdf)\n"
        "  --keep-structure    rebuild the folders of the scanned volume under DIR\n"
        "  --registry FILE     the settings store (default $ZELVANTO_REGISTRY, else\n"
        "                      $XDG_CONFIG_HOME/zelvanto/registry.db)\n"
        "  -h, --help          print this help and exit\n"
        "  --version           print the version and exit\n"
        "\n"
        "The run ends with a summary line: files found by each scan, recovered, skipped,\n"
        "failed, and the bytes written.\n"
        "\n"
        "Exit status: 0 every file was recovered; 1 a scan or a recovery failed, or the settings\n"
        "store could not be opened; 2 wrong usage, or no file type to search for.\n");
}

// Wrong usage is reported on err with status 2. Once the scan work begins, a problem with one
// image or drive is written to out and remembered in `failed`, and the run goes on with the next
// one.
int RunHeadless(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    // Makes "-image FILE" mean the same as "--image FILE" instead of a row of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption headless(QStringLiteral("headless"));
    const QCommandLineOption image(QStringLiteral("image"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption drive(QStringLiteral("drive"), QString(), QStringLiteral("DEVICE"));
    const QCommandLineOption target(QStringLiteral("target"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption wholeDrive(QStringLiteral("whole-drive"));
    const QCommandLineOption allTypes(QStringLiteral("all-types"));
    const QCommandLineOption keepStructure(QStringLiteral("keep-structure"));
    const QCommandLineOption registry(QStringLiteral("registry"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption types(QStringLiteral("types"), QString(), QStringLiteral("LIST"));
    const QCommandLineOption list(QStringLiteral("list"));
    const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")});
    parser.addOptions(
        {headless, image, drive, target, wholeDrive, allTypes, keepStructure, registry, types, list, help});

    // parse() returns on an error where process() would end the program, so the message reaches
    // the caller's stream. The first argument is taken as the program name and skipped.
    if (!parser.parse(arguments)) {
        err << parser.errorText() << "\n" << HeadlessUsage();
        return 2;
    }
    // Handled before the required options are checked, so --help works alone.
    if (parser.isSet(help)) {
        out << HeadlessUsage();
        return 0;
    }
    const QStringList images = parser.values(image);
    const QStringList devices = parser.values(drive);
    const bool listOnly = parser.isSet(list);
    // A second --target is refused because value() would silently take the last one. With --list a
    // target is optional and, if given, ignored.
    if (!parser.isSet(headless) || !parser.positionalArguments().isEmpty()
        || (parser.value(target).isEmpty() && !listOnly) || (images.isEmpty() && devices.isEmpty())
        || parser.values(target).size() > 1) {
        err << HeadlessUsage();
        return 2;
    }
    if (parser.isSet(types) && parser.isSet(allTypes)) {
        err << "thimbleshorepro: --types and --all-types exclude each other.\n";
        return 2;
    }

    // Declared before the session and the recovery objects, so it is destroyed after them and the
    // handlers stay installed during their cleanup.
    const SignalGuard signalGuard;
    if (parser.isSet(registry))
        platform::RegistryStore::setDefaultPath(parser.value(registry));
    // The default store path has to be set before this session starts, or --registry would come
    // too late.
    TRecoverySession session;
    if (!session.Start(false)) {
        err << FormatMessage(LangStr("ERROR: %s", "strErrorMessage"), {session.Store.errorString()})
            << Qt::endl;
        return 1;
    }
    TRecoverySettings &settings = session.Settings;
    TDataStorage &formats = session.Formats;
    if (!settings.GlobalLanguage.isEmpty())
        LoadLanguageFile(settings.GlobalLanguage);

    // This run's choices; none of them is saved.
    QString folder = QDir::cleanPath(QDir(parser.value(target)).absolutePath());
    // cleanPath strips a trailing slash except from the root, so "/mnt/out" becomes "/mnt/out/"
    // and "/" stays as it is.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    settings.RecoveryTargetFolder = folder;
    settings.RecoveryAutoPilot = true;
    settings.RecoverySearchExisting = parser.isSet(wholeDrive);
    settings.RecoveryKeepFolderStructure = parser.isSet(keepStructure);
    settings.ConfirmationsFileOverwrite = true; // collisions are asked, and answered Rename
    settings.ConfirmationsScanAbort = false;
    settings.ConfirmationsRecoveryAbort = false;
    if (parser.isSet(allTypes)) {
        for (auto &f : formats.Formats) {
            if (!f->Deleted)
                f->Search = true;
        }
        // Every file the file system lists, also of types the format list does not know.
        settings.RecoveryFilesNameUse = true;
        settings.RecoveryFilesName = QStringLiteral("*.*");
    }
    if (parser.isSet(types)) {
        QStringList unknown;
        const std::vector<TFormat *> named = formatsNamed(formats, parser.value(types), unknown);
        // One unknown name rejects the whole list before a Search flag is changed, so a typing
        // error does not quietly narrow the search.
        if (!unknown.isEmpty()) {
            err << "thimbleshorepro: unknown file type: " << unknown.join(QStringLiteral(", "))
                << " (give extensions such as jpg,png,pdf, or format names)\n";
            return 2;
        }
        // The stored selection is cleared first; otherwise its formats would be searched along
        // with the named ones.
        for (auto &f : formats.Formats)
            f->Search = false;
        for (TFormat *f : named)
            f->Search = true;
    }
    QStringList searched;
    for (const auto &f : formats.Formats) {
        if (f->Search && !f->Deleted)
            searched.append(f->Title);
    }
    // Checked before the target folder is created and the engine is started, so this refusal
    // leaves no folder behind.
    if (searched.isEmpty()) {
        err << "thimbleshorepro: no file type is selected for the search, so nothing would be found.\n"
               "Name the types with --types (e.g. --types jpg,png,pdf) or search all with --all-types.\n";
        return 2;
    }
    out << "File types searched (" << searched.size() << "): " << searched.join(QStringLiteral(", "))
        << Qt::endl;
    if (listOnly) {
        // Without --target the empty value was resolved to the current directory above; clearing
        // it keeps that folder from passing as a target.
        folder.clear();
        settings.RecoveryTargetFolder.clear();
    } else if (!ValidateAndCreateFolder(folder)) {
        out << FormatMessage(LangStr("Can't create folder %s", "strCantCreateFolder"), {folder}) << Qt::endl;
        return 1;
    }

    undellib::Initialize();
    DriveListDevices(devices.isEmpty() ? 0 : 1);
    // Has to precede the loop below, which registers this run's images.
    DriveClearImages();
    bool failed = false;
    QStringList addedImages;
    for (const QString &file : images) {
        const std::wstring w = canonical(file).toStdWString();
        if (!QFileInfo(file).isFile() || !DriveAddImage(w.c_str())) {
            const QString missing = MissingReadRight(file);
            // The most specific reason wins: a missing read right, then the engine's error for a
            // regular file, then "not a file".
            const QString why = !missing.isEmpty()         ? missing
                                : QFileInfo(file).isFile() ? undellib::LastError()
                                                           : QStringLiteral("not a file");
            out << FormatMessage(LangStr("ERROR: %s", "strErrorMessage"), {file + QStringLiteral(": ") + why})
                << Qt::endl;
            failed = true;
            continue;
        }
        // Kept in canonical form because pick() compares it with the canonical path of each drive.
        addedImages.append(canonical(file));
    }

    // Declared before main, which is given a reference to it, so it is destroyed later.
    THeadlessQuestions questions(out);
    TRecoveryMain main(settings, formats, questions);
    // Hits the first list already holds are counted in the summary, not listed one by one.
    const QString alreadyListed =
        LangStr("File found, but it is already in the first list. Skipped!", "strSkippingAlreadyFoundFile");
    // The hit is recognised by its text, so alreadyListed has to be looked up after the language
    // file is loaded, or a translated line would not match.
    QObject::connect(&main, &TRecoveryMain::LogLine, [&out, &alreadyListed](int, const QString &text) {
        if (text != alreadyListed)
            out << text << Qt::endl;
    });
    Totals totals;
    TSilentProgress progress;

    QTimer watch;
    // Runs when events are processed, not inside the signal handler, so it may call Qt and the
    // engine. Both states are marked cancelled because it does not know which scan is active;
    // Abort covers a running recovery.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!g_interrupted)
            return;
        main.State[scanFileSystem].Cancelled = true;
        main.State[scanClusters].Cancelled = true;
        progress.Abort();
        std::atomic_ref<int32_t>(const_cast<int32_t &>(undellib::ScanParams().RunFlag)).store(0);
    });
    watch.start(100);

    // Comes after the images are registered, as pick() can find only drives that are in this list.
    main.LoadDrivesList();
    std::vector<TRecoveryDrivePtr> work;
    auto pick = [&](const QString &wanted, bool isImage) {
        bool found = false;
        for (const auto &d : main.Drives()) {
            if (d->IsImage() == isImage && canonical(d->Path()) == wanted) {
                // The loop does not stop at the first match: one image can appear as several
                // drives at different offsets, and each is scanned.
                work.push_back(d);
                found = true;
            }
        }
        if (!found) {
            out << FormatMessage(LangStr("ERROR: %s", "strErrorMessage"),
                                 {wanted + QStringLiteral(": no such drive")})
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
        // Writing to the drive being scanned could overwrite the very data to be recovered.
        // Listing writes nothing, so it skips the test.
        if (!listOnly && TRecoveryMain::TargetOnDrive(folder, *d)) {
            out << LangStr(
                "The destination folder is on the same drive with the source. You should change the "
                "destination location for recovered files.",
                "strSameDiskError")
                << Qt::endl;
            failed = true;
            continue;
        }
        // The read right is looked up just for a drive that is not ready. If no right is missing,
        // the drive still goes to the scan, which reports its own result.
        if (const QString missing = d->Ready() ? QString() : MissingReadRight(d->Path());
            !missing.isEmpty()) {
            out << FormatMessage(LangStr("ERROR: %s", "strErrorMessage"), {missing}) << Qt::endl;
            failed = true;
            continue;
        }
        main.SelectDrive(nullptr);
        main.SelectDrive(d);
        main.StartScanFileSystem();
        const TScanState &fs = main.State[scanFileSystem];
        // A negative result gives up the drive, and nothing of it enters the totals. A failure
        // with a result of zero or more goes on to the cluster scan.
        if (fs.InitFailed && fs.InitResult < 0) {
            failed = true;
            continue;
        }
        if (!fs.Cancelled && !listOnly
            && !main.DoRealRecovery(true, everything(main.FileSystemList), progress))
            failed = true;
        // g_interrupted is tested as well because a signal may have arrived since the timer last
        // looked. The counts are added before leaving, so the summary includes files already
        // recovered.
        if (fs.Cancelled || g_interrupted) {
            totals.Add(fs, main.State[scanClusters]);
            break;
        }
        main.StartScanDriveSectors();
        const TScanState &cs = main.State[scanClusters];
        if (cs.SearchFailed)
            failed = true;
        // Both lists are printed after the second scan. An interrupt during the cluster scan still
        // prints what was found, whereas one during the file-system scan has left the loop
        // already.
        if (listOnly) {
            printList(out, QStringLiteral("Files found in the file system of %1:").arg(d->Path()),
                      main.FileSystemList);
            printList(out, QStringLiteral("Files found by the cluster search of %1:").arg(d->Path()),
                      main.ClusterList);
        } else if (!cs.Cancelled && !main.DoRealRecovery(false, everything(main.ClusterList), progress)) {
            failed = true;
        }
        totals.Add(fs, cs);
    }
    // One file that could not be recovered is enough for exit status 1.
    if (totals.failed > 0)
        failed = true;
    out << "Summary: " << totals.foundFileSystem << " files found in the file system, "
        << totals.foundClusters << " by the cluster search (" << totals.alreadyListed
        << " more hits were files of the first list); " << totals.recovered << " recovered (" << totals.bytes
        << " bytes), " << totals.skipped << " skipped, " << totals.failed << " failed." << Qt::endl;

    watch.stop();
    // An interrupted run is incomplete, so it returns 1 even when each file it reached was
    // recovered.
    if (g_interrupted)
        failed = true;
    Library_Finalize();
    return failed ? 1 : 0;
}
