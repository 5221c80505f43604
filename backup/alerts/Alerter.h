#pragma once
// TAlerter: the program-wide alert dispatcher. It turns task events into the alert dialog
// (through an installed TAlertPresenter) and accepted log lines into sounds, balloons and
// e-mail messages, by the alert set that applies to the run (Silent, Manual or Scheduled) and
// the task's own or the program-wide alert settings. Install it with SetAlertSink().
//
// Everything here runs on the GUI thread; an SMTP exchange blocks it for at most the mail
// time-outs of Mail.h. Alert settings are read at each event, so changes reach a running
// task at its next event.

#include "backup/alerts/BalloonSink.h"
#include "backup/alerts/DesktopNotifier.h"
#include "backup/alerts/Mail.h"
#include "backup/execution/AlertSink.h"
#include "backup/tasks/Task.h"

class TAlertPresenter;

// The six events of an alert set.
enum class TAlertEvent { Start, File, DiskSpan, Error, Warning, Finish };

// One event's values from an alert record; EmailUse is always false for File, SendLog only
// true for Finish.
struct TEventAlertValues
{
    bool Dialog = false;
    bool Balloon = false;
    bool Sound = false;
    QString SoundFile;
    bool EmailUse = false;
    QString Email;
    bool SendLog = false;
};

TEventAlertValues EventAlertValues(const TEventAlertsRec &rec, TAlertEvent event);
TAlertEvent AlertKindEvent(TAlertKind kind);
// The event of a log kind; false for kinds that raise nothing (lkInfo, lkSkipped, lkFtp,
// lkConsole and unknown values).
bool LogKindEvent(TLogKind kind, TAlertEvent *event, TBalloonIcon *icon = nullptr);

// The effective mail settings of a task (its own or the program-wide ones), and the
// program-wide ones.
TMailSettings EffectiveMailSettings(const TTask &task);
TMailSettings GlobalMailSettings();

class TAlerter : public TAlertSink
{
public:
    TAlerter();
    ~TAlerter() override;

    // The dialog of the GUI program (not owned); none in headless programs, where every
    // ShowAlert gives arNone.
    void SetPresenter(TAlertPresenter *presenter) { m_presenter = presenter; }
    // Balloons at the notification-area icon (not owned). Without it, or while it is not
    // available, balloons become desktop notifications when a session bus exists.
    void SetTrayBalloons(TBalloonSink *tray) { m_tray = tray; }
    // The sink the next balloon goes to, or null when none can reach the user.
    TBalloonSink *BalloonSink();

    int ShowAlert(TTask *task, TAlertKind kind, TAlertButtons buttons, const QString &text) override;
    bool MayShowDialog(const TTask *task, TAlertKind kind) const override;
    void DispatchLogAlerts(TTaskLogger *logger, TLogKind kind, const QString &line) override;

    // Mails `line` of `kind` to `recipients` with the task's effective mail settings. On
    // failure the task's log gets the error line "Can't send email notification.", which is
    // itself never mailed, so a failing server cannot start a chain of attempts.
    bool SendEventMail(TTaskLogger *logger, TLogKind kind, const QString &line, const QString &recipients);

    // The subject and body SendEventMail sends (the body's date and time are `now`).
    static QString EventMailSubject(const TTask &task, TLogKind kind);
    static QString EventMailBody(TTaskLogger *logger, TLogKind kind, const QString &line, double now);

    static constexpr int BalloonTimeout = 10;
    static constexpr const char *MailFailureText = "Can't send email notification.";

private:
    TAlertPresenter *m_presenter = nullptr;
    TBalloonSink *m_tray = nullptr;
    TDesktopNotifier m_notifier;
    bool m_reportingMailFailure = false;
};
