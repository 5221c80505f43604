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
    : m_main(main), m_scan(scan), m_progress(progress)
{
}

void TFileRecovery::Log(const QString &text)
{
    m_main.Log(m_scan, text);
}

void TFileRecovery::OnProgress(int percent)
{
    if (m_progress.Aborted())
        std::atomic_ref<int32_t>(const_cast<int32_t &>(undellib::ScanParams().RunFlag)).store(0);
    m_progress.SetFilePercent(qBound(0, percent, 100));
}

bool TFileRecovery::DoRealRecovery(const std::vector<TBaseElement *> &selected)
{
    TRecoverySettings &settings = m_main.Settings();
    m_main.ExistsChoice = TExistsChoice::Ask;

    if (!settings.RecoveryAutoPilot) {
        QString folder = settings.RecoveryTargetFolder;
        bool keep = settings.RecoveryKeepFolderStructure;
        const bool offerKeep = m_scan == scanFileSystem;
        if (!m_main.Questions().AskRecoverTarget(folder, keep, offerKeep))
            return false;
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
        m_progress.SetCountText(FormatMessage(QStringLiteral("%d of %d"), {QString::number(done + 1), QString::number(total)}));
        m_progress.SetFileText(FormatMessage(QStringLiteral("%s (%s bytes)"), {e->DisplayName(), ThousandsText(e->Size())}));
        m_progress.SetFilePercent(0);
        if (!DoRecoverFile(*e)) {
            Log(LangStr("Recovery aborted!", "strRecoveryAborted"));
            m_progress.Finish(false);
            return false;
        }
        m_progress.SetFilePercent(100);
        ++done;
        ++m_main.State[m_scan].RecoveredCount;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    m_progress.SetFilePercent(100);
    m_progress.SetTotalPosition(total);
    Log(LangStr("Recovery finished.", "strRecoveryFinished"));
    m_progress.Finish(settings.RecoveryAutoPilot);
    return true;
}

bool TFileRecovery::SettleSize(TBaseElement &e)
{
    TRecoverySettings &settings = m_main.Settings();
    TFormat *format = m_main.Formats().FindBySignatureId(e.SignatureId());
    if (!format || e.Size() != -1)
        return true;
    const int64_t defaultSize = int64_t(format->DefaultSizeKb) * 1024;
    e.SetSize(defaultSize);
    // The dialog is about a file whose size could not be determined, so it is only shown then.
    if (settings.RecoveryAutoPilot || m_main.DontAskSize)
        return true;
    const TProbableSizeAnswer answer = m_main.Questions().AskProbableSize(e, *format);
    switch (answer.action) {
    case TProbableSizeAnswer::Cancel:
        return false;
    case TProbableSizeAnswer::SkipFile:
        m_skip = true;
        return true;
    case TProbableSizeAnswer::Recover:
        break;
    }
    bool ok = false;
    const qint64 kb = answer.sizeKbText.trimmed().toLongLong(&ok);
    if (!ok || kb < 0 || kb * 1024 > std::numeric_limits<int32_t>::max())
        return true;  // the size stays at the format's default and nothing else changes
    e.SetSize(kb * 1024);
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

    m_skip = false;
    if (!SettleSize(e))
        return false;
    if (m_skip)
        return true;

    const QString target = settings.RecoveryTargetFolder;
    if (!ValidateAndCreateFolder(target)) {
        Log(FormatMessage(LangStr("Can't create folder %s", "strCantCreateFolder"), {target}));
        return false;
    }
    QString sub;
    if (settings.RecoveryKeepFolderStructure) {
        sub = KeepStructureSubFolder(e.Path());
        if (!sub.isEmpty() && !ValidateAndCreateFolder(target + sub)) {
            Log(FormatMessage(LangStr("Can't create folder %s", "strCantCreateFolder"), {target + sub}));
            return true;
        }
    }
    const QString folder = target + sub;
    const QString fileName = SafeFileName(e.DisplayName());
    QString name = folder + fileName;
    Log(FormatMessage(LangStr("Recovering file: %s (from %s to %s)", "strRecoveringFileFromTo"),
                      {e.DisplayName(), e.Path(), folder}));

    if (NameTaken(name)) {
        TExistsChoice &choice = m_main.ExistsChoice;
        if (!settings.ConfirmationsFileOverwrite)
            choice = TExistsChoice::YesToAll;
        if (choice == TExistsChoice::Ask || choice == TExistsChoice::Yes || choice == TExistsChoice::No)
            choice = m_main.Questions().AskFileExists(name);
        switch (choice) {
        case TExistsChoice::Rename: {
            QString base, ext;
            SplitName(fileName, base, ext);
            int &hint = m_renameHints[folder + fileName];
            const QString renamed = NumberedFreeName(folder, base, ext, hint);
            if (renamed.isEmpty()) {
                // Every numbered name is taken: leave the file rather than overwrite one.
                Log(FormatMessage(LangStr("ERROR: %s", "strErrorMessage"), {name}));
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
            if (!m_main.Questions().AskSaveAs(folder, fileName, chosen) || chosen.isEmpty())
                return false;
            name = chosen;
            Log(FormatMessage(LangStr("WARNING: Recovering file under new name: %s", "strRecoveryRename"), {name}));
            break;
        }
        case TExistsChoice::Ask:
        case TExistsChoice::Cancel:
            return false;
        }
    }

    if (name.size() > kMaxNameChars) {
        // A shortened name would be a different file; leave this one.
        Log(FormatMessage(LangStr("ERROR: %s", "strErrorMessage"), {name}));
        return true;
    }
    const std::wstring wide = name.toStdWString();
    HENGINEJOB job = FileRecovery(wide.c_str(), &undellib::TEventQueue::Sink, m_main.Events(),
                                  &e.Record());
    if (!job)
        Log(FormatMessage(LangStr("ERROR: %s", "strErrorMessage"), {undellib::LastError()}));
    undellib::WaitJob(job);
    return true;
}
