/*
 * Turns task events and log lines into dialogs, sounds, balloons and mail. Both paths reduce their
 * kind to a TAlertEvent and read that event's switches from the alert record in force for the
 * task. ShowAlert then asks the presenter and returns its result, while DispatchLogAlerts starts
 * the sound and the balloon before it sends mail, which can block. A failed mail is logged as an
 * error, and that line may come back into DispatchLogAlerts, so a member flag keeps it from being
 * mailed in turn.
 */
#include "backup/alerts/Alerter.h"

#include "backup/alerts/AlertPresenter.h"
#include "backup/alerts/AlertSound.h"
#include "backup/alerts/AlertTexts.h"
#include "backup/config/Settings.h"
#include "backup/execution/TaskLogger.h"
#include "common/DateTimeUtils.h"

// Copies one event's group of fields into the common form, so that callers need no switch of their
// own. The braces fill TEventAlertValues by position (dialog, balloon, sound, sound file, mail
// switch, recipients, send log), so a change of field order there must be repeated in each case
// here; two swapped switches would still compile. A value outside the enumeration leaves
// everything off.
TEventAlertValues EventAlertValues(const TEventAlertsRec &r, TAlertEvent event)
{
    TEventAlertValues v;
    switch (event) {
    case TAlertEvent::Start:
        v = {r.StartDialog,   r.StartBalloon, r.StartSound, r.StartSoundFile,
             r.StartEmailUse, r.StartEmail,   false};
        break;
    case TAlertEvent::File:
        v = {r.FileDialog, r.FileBalloon, r.FileSound, r.FileSoundFile, false, QString(), false};
        break;
    case TAlertEvent::DiskSpan:
        v = {r.DiskSpanDialog,
             r.DiskSpanBalloon,
             r.DiskSpanSound,
             r.DiskSpanSoundFile,
             r.DiskSpanEmailUse,
             r.DiskSpanEmail,
             false};
        break;
    case TAlertEvent::Error:
        v = {r.ErrorDialog,   r.ErrorBalloon, r.ErrorSound, r.ErrorSoundFile,
             r.ErrorEmailUse, r.ErrorEmail,   false};
        break;
    case TAlertEvent::Warning:
        v = {r.WarningDialog,   r.WarningBalloon, r.WarningSound, r.WarningSoundFile,
             r.WarningEmailUse, r.WarningEmail,   false};
        break;
    case TAlertEvent::Finish:
        v = {r.FinishDialog,   r.FinishBalloon, r.FinishSound,       r.FinishSoundFile,
             r.FinishEmailUse, r.FinishEmail,   r.FinishEmailSendLog};
        break;
    }
    return v;
}

TAlertEvent AlertKindEvent(TAlertKind kind)
{
    switch (kind) {
    case akStartup: return TAlertEvent::Start;
    case akFileOperation:
    case akFolderOperation: return TAlertEvent::File;
    case akDiskSpan: return TAlertEvent::DiskSpan;
    case akFinish: return TAlertEvent::Finish;
    case akError: return TAlertEvent::Error;
    case akWarning: return TAlertEvent::Warning;
    }
    // A kind outside the enumeration follows the settings for errors.
    return TAlertEvent::Error;
}

// Both outputs may be null, and they are written only when the result is true. After false the
// caller's variables keep whatever they held, so the result must be tested first.
bool LogKindEvent(TLogKind kind, TAlertEvent *event, TBalloonIcon *icon)
{
    TAlertEvent e;
    TBalloonIcon i = TBalloonIcon::Information;
    switch (kind) {
    case lkTaskStarted: e = TAlertEvent::Start; break;
    case lkTaskFinished: e = TAlertEvent::Finish; break;
    case lkTaskAborted:
        // An aborted run follows the Finish settings and differs only in its icon.
        e = TAlertEvent::Finish;
        i = TBalloonIcon::Error;
        break;
    case lkFile:
    case lkFolderOperation:
        e = TAlertEvent::File;
        i = TBalloonIcon::None;
        break;
    case lkWarning:
        e = TAlertEvent::Warning;
        i = TBalloonIcon::Warning;
        break;
    case lkError:
        e = TAlertEvent::Error;
        i = TBalloonIcon::Error;
        break;
    case lkDiskSpan: e = TAlertEvent::DiskSpan; break;
    default: return false;
    }
    if (event)
        *event = e;
    if (icon)
        *icon = i;
    return true;
}

TMailSettings EffectiveMailSettings(const TTask &task)
{
    TMailSettings m;
    m.Server = task.EffectiveSmtpServer();
    m.Port = task.EffectiveSmtpServerPort();
    m.AuthUse = task.EffectiveSmtpServerAuthUse();
    m.User = task.EffectiveSmtpServerAuthUser();
    m.Password = task.EffectiveSmtpServerAuthPassword();
    m.From = task.EffectiveEmailFrom();
    m.Subject = task.EffectiveEmailSubject();
    // The default recipient has no effective form: it belongs to the page it is typed on.
    m.To = task.EmailSettingsUseDefault ? Settings().EmailTo.get() : task.EmailTo;
    return m;
}

TMailSettings GlobalMailSettings()
{
    const TSettings &s = Settings();
    TMailSettings m;
    m.Server = s.EmailSmtpServer;
    m.Port = s.EmailSmtpServerPort;
    m.AuthUse = s.EmailSmtpServerAuthUse;
    m.User = s.EmailSmtpServerAuthUser;
    m.Password = s.EmailSmtpServerAuthPassword;
    m.From = s.EmailFrom;
    m.Subject = s.EmailSubject;
    m.To = s.EmailTo;
    return m;
}

TAlerter::TAlerter() = default;

TAlerter::~TAlerter()
{
    // Unregisters only itself: a sink installed later in its place stays installed.
    if (AlertSink() == this)
        SetAlertSink(nullptr);
}

// Availability is asked for each balloon, so balloons move between the tray icon and desktop
// notifications as the tray comes and goes.
TBalloonSink *TAlerter::BalloonSink()
{
    if (m_tray && m_tray->Available())
        return m_tray;
    if (m_notifier.Available())
        return &m_notifier;
    return nullptr;
}

bool TAlerter::MayShowDialog(const TTask *task, TAlertKind kind) const
{
    // Task and presenter are tested first, because the settings are read through the task. A null
    // task or a missing presenter simply means no dialog.
    return task && m_presenter
           && EventAlertValues(task->EffectiveAlerts(task->AlertModeFor()), AlertKindEvent(kind)).Dialog;
}

int TAlerter::ShowAlert(TTask *task, TAlertKind kind, TAlertButtons buttons, const QString &text)
{
    // The same test that callers can make through MayShowDialog, so the presenter is neither null
    // nor called for an event whose dialog is off.
    if (!MayShowDialog(task, kind))
        return arNone;
    return m_presenter->Present(task->Name, kind, buttons, text);
}

void TAlerter::DispatchLogAlerts(TTaskLogger *logger, TLogKind kind, const QString &line)
{
    TTask *task = logger ? logger->Task() : nullptr;
    TAlertEvent event;
    TBalloonIcon icon;
    if (!task || !LogKindEvent(kind, &event, &icon))
        return;
    const TEventAlertValues v = EventAlertValues(task->EffectiveAlerts(task->AlertModeFor()), event);

    if (v.Sound)
        PlayAlertSound(ResolveSoundFile(v.SoundFile));
    if (v.Balloon) {
        if (TBalloonSink *sink = BalloonSink())
            sink->ShowBalloon(task->Name, line, icon, BalloonTimeout);
    }
    // File events carry no mail switch in EventAlertValues, and are excluded here once more. The
    // flag is set while a mail failure is being logged.
    if (v.EmailUse && event != TAlertEvent::File && !m_reportingMailFailure)
        SendEventMail(logger, kind, line, v.Email);
}

QString TAlerter::EventMailSubject(const TTask &task, TLogKind kind)
{
    return task.EffectiveEmailSubject() + QStringLiteral(" (") + LogKindMailTitle(kind) + QLatin1Char(')');
}

// The logger and its task must not be null; SendEventMail checks both before it calls this.
QString TAlerter::EventMailBody(TTaskLogger *logger, TLogKind kind, const QString &line, double now)
{
    const TTask &task = *logger->Task();
    QString body = QStringLiteral("Task name: ") + task.Name + QLatin1Char('\n');
    body += FormatShortDate(now) + QLatin1Char(' ') + FormatLongTime(now) + QStringLiteral(": ") + line
            + QLatin1Char('\n');
    if (kind == lkTaskStarted) {
        // These three lines are not translated.
        if (TTask::SilentMode())
            body += QStringLiteral("The Task started in Silent mode.\n");
        else if (task.ManualStart)
            body += QStringLiteral("The Task started Manually.\n");
        else
            body += QStringLiteral("The Task started by Schedule.\n");
    }
    // An aborted task also maps to Finish, so its mail carries the log as well when SendLog is on.
    TAlertEvent event;
    if (LogKindEvent(kind, &event) && event == TAlertEvent::Finish
        && EventAlertValues(task.EffectiveAlerts(task.AlertModeFor()), event).SendLog) {
        body += QStringLiteral("\n\nDetailed backup log: \n");
        const TLogLines &items = logger->Items();
        for (qsizetype i = qMax(0, logger->StartIndex()); i < items.size(); ++i) {
            const TLogItem item = items.at(i);
            body += FormatShortDate(item.Time) + QLatin1Char(' ') + FormatLongTime(item.Time)
                    + QLatin1Char(' ') + item.Text + QLatin1Char('\n');
        }
    }
    return body;
}

bool TAlerter::SendEventMail(TTaskLogger *logger, TLogKind kind, const QString &line,
                             const QString &recipients)
{
    TTask *task = logger ? logger->Task() : nullptr;
    if (!task)
        return false;
    // Recipients come from the caller, so the To value of these settings is not used here.
    const TMailSettings m = EffectiveMailSettings(*task);
    const bool sent = SendMail(recipients, m.From, EventMailSubject(*task, kind), m.User, m.Password,
                               m.AuthUse, m.Server, m.Port, EventMailBody(logger, kind, line, NowDateTime()));
    if (!sent) {
        // The failure line may still sound or show a balloon, but never mails.
        const bool outer = m_reportingMailFailure;
        m_reportingMailFailure = true;
        logger->Log(lkError, QString::fromLatin1(MailFailureText));
        // Restores the earlier value instead of clearing the flag, so that a nested call does not
        // lift the block while an outer failure is still being logged.
        m_reportingMailFailure = outer;
    }
    return sent;
}
