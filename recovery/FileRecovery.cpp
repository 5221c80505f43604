/*
 * Writes selected found files into the target folder, one engine job at a time, while Qt events
 * are still processed. DoRealRecovery settles the target, then passes each element to
 * DoRecoverFile, which fixes the size, the folder and the name before WriteFile starts the job and
 * waits for it. A false result travels up and ends the run, whereas a file that is skipped or
 * fails is counted in the scan's state and the run goes on. Answers meant for more than one file
 * are kept outside this class, in TRecoveryMain and the formats.
 */
#include "recovery/FileRecovery.h"

#include "recovery/BaseElement.h"
#include "recovery/FileFormats.h"
#include "recovery/MessageFormat.h"
#include "recovery/RecoveryMain.h"
#include "recovery/RecoveryPaths.h"
#include "recovery/RecoverySettings.h"
#include "recovery/UndelLib.h"

#include "common/Language.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <atomic>
#include <limits>
#include <string>

static const int kMaxNameChars = ENGINE_PATH_CHARS - 1;

TFileRecovery::TFileRecovery(TRecoveryMain &main, int scan, TRecoveryProgress &progress)
    : m_main(main)
    , m_scan(scan)
    , m_progress(progress)
{
}

void TFileRecovery::Log(const QString &text) { m_main.Log(m_scan, text); }

void TFileRecovery::OnProgress(int percent)
{
    // An abort is passed on to the engine by clearing RunFlag. DoRecoverFile then sees Aborted()
    // before the next file and ends the run.
    if (m_progress.Aborted())
        std::atomic_ref<int32_t>(const_cast<int32_t &>(undellib::ScanParams().RunFlag)).store(0);
    m_progress.SetFilePercent(qBound(0, percent, 100));
}

bool TFileRecovery::DoRealRecovery(const std::vector<TBaseElement *> &selected)
{
    TRecoverySettings &settings = m_main.Settings();
    // An answer such as YesToAll holds for one run only.
    m_main.ExistsChoice = TExistsChoice::Ask;

    if (!settings.RecoveryAutoPilot) {
        QString folder = settings.RecoveryTargetFolder;
        bool keep = settings.RecoveryKeepFolderStructure;
        const bool offerKeep = m_scan == scanFileSystem;
        if (!m_main.Questions().AskRecoverTarget(folder, keep, offerKeep))
            return false;
        // Folder and file name are later joined by plain concatenation, so the slash has to be
        // there.
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        settings.RecoveryTargetFolder = folder;
        if (offerKeep)
            settings.RecoveryKeepFolderStructure = keep;
    }

    const int total = int(selected.size());
    m_progress.Start(total);
    Log(LangStr("Recovery started.", "strRecoveryStarted"));
    int done = 0;
    for (TBaseElement *e : selected) {
        m_progress.SetTotalPosition(done);
        m_progress.SetCountText(
            FormatMessage(QStringLiteral("%d of %d"), {QString::number(done + 1), QString::number(total)}));
        m_progress.SetFileText(
            FormatMessage(QStringLiteral("%s (%s bytes)"), {e->DisplayName(), ThousandsText(e->Size())}));
        m_progress.SetFilePercent(0);
        if (!DoRecoverFile(*e)) {
            Log(LangStr("Recovery aborted!", "strRecoveryAborted"));
            m_progress.Finish(false);
            return false;
        }
        m_progress.SetFilePercent(100);
        ++done;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    m_progress.SetFilePercent(100);
    m_progress.SetTotalPosition(total);
    Log(LangStr("Recovery finished.", "strRecoveryFinished"));
    m_progress.Finish(settings.RecoveryAutoPilot);
    return true;
}

// Acts only on an element of size -1 whose signature id has a format; everything else keeps its
// size.
bool TFileRecovery::SettleSize(TBaseElement &e)
{
    TRecoverySettings &settings = m_main.Settings();
    TFormat *format = m_main.Formats().FindBySignatureId(e.SignatureId());
    if (!format || e.Size() != -1)
        return true;
    // Widened before the multiplication, so that a large default cannot overflow 32 bits; 5120 KB
    // gives 5242880 bytes.
    const int64_t defaultSize = int64_t(format->DefaultSizeKb) * 1024;
    e.SetSize(defaultSize);
    // The dialog is about a file whose size could not be determined, so it is only shown then.
    if (settings.RecoveryAutoPilot || m_main.DontAskSize)
        return true;
    const TProbableSizeAnswer answer = m_main.Questions().AskProbableSize(e, *format);
    switch (answer.action) {
    case TProbableSizeAnswer::Cancel: return false;
    case TProbableSizeAnswer::SkipFile: m_skip = true; return true;
    case TProbableSizeAnswer::Recover: break;
    }
    bool ok = false;
    const qint64 kb = answer.sizeKbText.trimmed().toLongLong(&ok);
    if (!ok || kb < 0 || kb * 1024 > std::numeric_limits<int32_t>::max())
        return true; // the size stays at the format's default and nothing else changes
    e.SetSize(kb * 1024);
    // The new default serves later files of this format while the program runs; FutureSessions
    // also sets Modified, so that it gets saved.
    if (answer.scope != TProbableSizeAnswer::ThisFile)
        format->DefaultSizeKb = int32_t(kb);
    if (answer.scope == TProbableSizeAnswer::FutureSessions)
        m_main.Formats().Modified = true;
    m_main.DontAskSize = answer.dontAskAgain;
    return true;
}

bool TFileRecovery::DoRecoverFile(TBaseElement &e)
{
    TRecoverySettings &settings = m_main.Settings();
    if (m_progress.Aborted())
        return false;

    // A value left over from the previous file would skip this one as well.
    m_skip = false;
    if (e.Flags() & FOUND_FLAG_NO_CONTENT) {
        Skipped(FormatMessage(
            QStringLiteral("%s: the file system kept neither the size nor the place of this deleted "
                           "file's data; the cluster search looks for its data."),
            {e.Path()}));
        return true;
    }
    if (!SettleSize(e))
        return false;
    if (m_skip) {
        ++m_main.State[m_scan].SkippedCount;
        return true;
    }

    const QString target = settings.RecoveryTargetFolder;
    // Without the target folder no file can be written, so the run stops; a failing sub-folder
    // below costs only the one file.
    if (!ValidateAndCreateFolder(target)) {
        Log(FormatMessage(LangStr("Can't create folder %s", "strCantCreateFolder"), {target}));
        return false;
    }
    QString sub;
    if (settings.RecoveryKeepFolderStructure) {
        sub = KeepStructureSubFolder(e.Path());
        // Each folder name is fitted on its own, since the byte limit holds per name and not per
        // path. Joined again with a closing slash, "a//b" becomes "a/b/"; no parts give an empty
        // text, and the file lands directly in the target.
        QStringList parts = sub.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (QString &p : parts)
            p = FitName(p);
        sub = parts.isEmpty() ? QString() : parts.join(QLatin1Char('/')) + QLatin1Char('/');
        if (!sub.isEmpty() && !ValidateAndCreateFolder(target + sub)) {
            Failed(e,
                   FormatMessage(LangStr("Can't create folder %s", "strCantCreateFolder"), {target + sub}));
            return true;
        }
    }
    const QString folder = target + sub;
    const QString fileName = FitName(SafeFileName(e.DisplayName()));
    if (fileName != SafeFileName(e.DisplayName()))
        Log(FormatMessage(
            QStringLiteral("WARNING: The name is too long for the target folder; shortened to: %s"),
            {fileName}));
    QString name = folder + fileName;
    Log(FormatMessage(LangStr("Recovering file: %s (from %s to %s)", "strRecoveringFileFromTo"),
                      {e.DisplayName(), e.Path(), folder}));

    if (NameTaken(name)) {
        TExistsChoice &choice = m_main.ExistsChoice;
        if (!settings.ConfirmationsFileOverwrite)
            choice = TExistsChoice::YesToAll;
        // choice refers to the member in TRecoveryMain. Ask, Yes and No cover a single file and
        // lead to a new question at the next collision; Rename, YesToAll and NoToAll stay in force
        // for the rest of the run.
        if (choice == TExistsChoice::Ask || choice == TExistsChoice::Yes || choice == TExistsChoice::No)
            choice = m_main.Questions().AskFileExists(name);
        switch (choice) {
        case TExistsChoice::Rename: {
            QString base, ext;
            // Room for the number that makes the name free ("_" and up to ten digits).
            SplitName(FitName(fileName, 255 - 11), base, ext);
            // Kept per wanted path, so each colliding name has its own number, which starts at 0.
            int &hint = m_renameHints[folder + fileName];
            const QString renamed = NumberedFreeName(folder, base, ext, hint);
            if (renamed.isEmpty()) {
                // Every numbered name is taken: leave the file rather than overwrite one.
                Failed(e, FormatMessage(LangStr("ERROR: %s", "strErrorMessage"), {name}));
                return true;
            }
            name = renamed;
            Log(FormatMessage(LangStr("WARNING: Auto-rename file to: %s", "strRecoveryAutoRename"), {name}));
            break;
        }
        case TExistsChoice::Yes:
        case TExistsChoice::YesToAll:
            Log(FormatMessage(LangStr("WARNING: Overwriting file: %s", "strRecoveryOverwriting"), {name}));
            break;
        case TExistsChoice::No:
        case TExistsChoice::NoToAll: {
            QString chosen;
            // NoToAll also asks for a name for each file; declining the dialog or leaving the name
            // empty ends the run.
            if (!m_main.Questions().AskSaveAs(folder, fileName, chosen) || chosen.isEmpty())
                return false;
            name = chosen;
            Log(FormatMessage(LangStr("WARNING: Recovering file under new name: %s", "strRecoveryRename"),
                              {name}));
            break;
        }
        case TExistsChoice::Ask:
        case TExistsChoice::Cancel: return false;
        }
    }

    if (name.toUtf8().size() > kMaxNameChars) {
        // A shortened path would be a different place; leave this file.
        Failed(e, FormatMessage(LangStr("ERROR: %s", "strErrorMessage"), {name}));
        return true;
    }
    return WriteFile(e, name);
}

// Returns true even when the job fails, because that concerns this file alone.
bool TFileRecovery::WriteFile(TBaseElement &e, const QString &name)
{
    const std::wstring wide = name.toStdWString();
    HENGINEJOB job = FileRecovery(wide.c_str(), &undellib::TEventQueue::Sink, m_main.Events(), &e.Record());
    if (!job) {
        Failed(e, FormatMessage(LangStr("ERROR: %s", "strErrorMessage"), {undellib::LastError()}));
        return true;
    }
    // Short waits alternate with event handling, so that progress and an abort get through while
    // the engine works.
    while (JobWait(job, 10) == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Every event of the job was queued before the wait reported completion.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const int32_t result = JobGetResult(job);
    JobClose(job);
    TScanState &state = m_main.State[m_scan];
    // A damaged result counts as recovered too. The bytes are taken from the file on disk, not
    // from the size the element claimed.
    if (result == JOB_RESULT_COMPLETE || result == JOB_RESULT_DAMAGED) {
        ++state.RecoveredCount;
        state.RecoveredBytes += QFileInfo(name).size();
    } else {
        Failed(e, FormatMessage(LangStr("ERROR: %s", "strErrorMessage"), {undellib::LastError()}));
    }
    return true;
}

void TFileRecovery::Skipped(const QString &why)
{
    ++m_main.State[m_scan].SkippedCount;
    Log(FormatMessage(QStringLiteral("Skipped: %s"), {why}));
}

void TFileRecovery::Failed(TBaseElement &e, const QString &why)
{
    ++m_main.State[m_scan].FailedCount;
    if (e.Offset() >= 0)
        m_main.FailedOffsets.insert(e.Offset());
    Log(why);
}

// With 200 two-byte letters and a 4-byte extension, 404 bytes exceed 255; 251 remain for the base,
// 125 letters use 250 of them, and the result has 254 bytes.
QString TFileRecovery::FitName(const QString &name, int maxBytes)
{
    if (name.toUtf8().size() <= maxBytes)
        return name;
    QString base, ext;
    SplitName(name, base, ext);
    // For 255 bytes the limit is 63; a longer "extension" is taken as part of the name and may be
    // cut.
    if (ext.toUtf8().size() > maxBytes / 4) { // no real extension is that long
        base = name;
        ext.clear();
    }
    const int room = maxBytes - int(ext.toUtf8().size());
    QString kept;
    int bytes = 0;
    for (int i = 0; i < base.size();) {
        // A surrogate pair is taken as one unit, because half of it is no valid character.
        const int len = base.at(i).isHighSurrogate() && i + 1 < base.size() ? 2 : 1;
        const int b = int(base.mid(i, len).toUtf8().size());
        if (bytes + b > room)
            break;
        kept += base.mid(i, len);
        bytes += b;
        i += len;
    }
    return kept + ext;
}
