/*
 * Shows one alert record as a grid and copies it to and from a TSettingsEventAlerts. A table of
 * member pointers, in the same order as the rows, lets one loop handle the six events in both
 * directions. Load fills the widgets and Store writes them back, while ShowState greys out
 * whatever the ticked boxes leave unused. Test e-mails go through one shared runner, whose
 * finished signal brings the result text and refreshes the buttons.
 */
#include "backup/shell/prefs/gui/AlertSetEditor.h"

#include "backup/alerts/Alerter.h"
#include "backup/alerts/MailTestRunner.h"
#include "backup/alerts/TestMail.h"
#include "platform/Paths.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using Flag = std::atomic<bool> TSettingsEventAlerts::*;
using Text = TSharedText TSettingsEventAlerts::*;
struct EventFields
{
    Flag dialog, balloon, sound;
    Text soundFile;
    Flag emailUse; // null for File, which sends no e-mail
    Text email;
};
using A = TSettingsEventAlerts;
// The index is the event number, shared with m_rows and with the captions in the constructor, so a
// change of order must be made in all of them. Finish has to stay last and keep its e-mail:
// ShowState reads the e-mail box of row EventCount - 1. A null emailUse means that the row gets no
// e-mail widgets and that Load and Store skip that part.
const EventFields Events[TAlertSetEditor::EventCount] = {
    {&A::StartDialog, &A::StartBalloon, &A::StartSound, &A::StartSoundFile, &A::StartEmailUse,
     &A::StartEmail},
    {&A::FileDialog, &A::FileBalloon, &A::FileSound, &A::FileSoundFile, nullptr, nullptr},
    {&A::DiskSpanDialog, &A::DiskSpanBalloon, &A::DiskSpanSound, &A::DiskSpanSoundFile, &A::DiskSpanEmailUse,
     &A::DiskSpanEmail},
    {&A::ErrorDialog, &A::ErrorBalloon, &A::ErrorSound, &A::ErrorSoundFile, &A::ErrorEmailUse,
     &A::ErrorEmail},
    {&A::WarningDialog, &A::WarningBalloon, &A::WarningSound, &A::WarningSoundFile, &A::WarningEmailUse,
     &A::WarningEmail},
    {&A::FinishDialog, &A::FinishBalloon, &A::FinishSound, &A::FinishSoundFile, &A::FinishEmailUse,
     &A::FinishEmail},
};

} // namespace

TAlertSetEditor::TAlertSetEditor(int mode, QWidget *parent)
    : QWidget(parent)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("alertSet%1").arg(mode));
    m_runner = new TMailTestRunner(this);
    auto *grid = new QGridLayout(this);
    const QString heads[] = {tr("Event"), tr("Dialog"), tr("Balloon"), tr("Sound")};
    for (int c = 0; c < 4; ++c)
        grid->addWidget(new QLabel(heads[c], this), 0, c);
    grid->addWidget(new QLabel(tr("Sound file / e-mail address"), this), 0, 4);
    const QString events[EventCount] = {tr("Task started"), tr("File operation"), tr("New disk needed"),
                                        tr("Error"),        tr("Warning"),        tr("Task finished")};
    int line = 1;
    for (int e = 0; e < EventCount; ++e) {
        Row &r = m_rows[e];
        const QString id = QStringLiteral("%1_%2").arg(mode).arg(e);
        grid->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(events[e]), this), line, 0);
        r.dialog = new QCheckBox(this);
        r.balloon = new QCheckBox(this);
        r.sound = new QCheckBox(this);
        r.dialog->setObjectName(QLatin1String("alertDialog") + id);
        r.balloon->setObjectName(QLatin1String("alertBalloon") + id);
        r.sound->setObjectName(QLatin1String("alertSound") + id);
        r.dialog->setAccessibleName(tr("%1: show a dialog").arg(events[e]));
        r.balloon->setAccessibleName(tr("%1: show a balloon").arg(events[e]));
        r.sound->setAccessibleName(tr("%1: play a sound").arg(events[e]));
        r.soundFile = new QLineEdit(this);
        r.soundFile->setObjectName(QLatin1String("alertSoundFile") + id);
        r.soundFile->setAccessibleName(tr("%1: sound file").arg(events[e]));
        r.browse = new QPushButton(tr("..."), this);
        r.browse->setAccessibleName(tr("%1: choose the sound file").arg(events[e]));
        r.browse->setMaximumWidth(r.browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
        grid->addWidget(r.dialog, line, 1, Qt::AlignCenter);
        grid->addWidget(r.balloon, line, 2, Qt::AlignCenter);
        grid->addWidget(r.sound, line, 3, Qt::AlignCenter);
        grid->addWidget(r.soundFile, line, 4);
        grid->addWidget(r.browse, line, 5);
        // The click handler runs long after this pass of the loop, so it captures the edit's
        // pointer by value instead of relying on the local r.
        QLineEdit *file = r.soundFile;
        connect(r.browse, &QPushButton::clicked, this, [this, file] {
            const QString base = platform::resourceFolder(QStringLiteral("brackenhold"));
            const QString chosen = QFileDialog::getOpenFileName(this, tr("Select sound"), base,
                                                                tr("Sounds (*.wav);;All files (*)"));
            // An empty name means that the dialog was cancelled; the present sound file stays.
            if (chosen.isEmpty())
                return;
            // Sounds of the program's own folder are kept relative to it, as the defaults are.
            file->setText(chosen.startsWith(base) ? chosen.mid(base.size()) : chosen);
        });
        // Nothing is toggled while the constructor runs, so ShowState is not reached before
        // m_sendLog, which is created after the loop, exists.
        connect(r.sound, &QCheckBox::toggled, this, &TAlertSetEditor::ShowState);
        ++line;
        if (Events[e].emailUse) {
            r.emailUse = new QCheckBox(tr("E-mail to:"), this);
            r.emailUse->setObjectName(QLatin1String("alertEmailUse") + id);
            r.email = new QLineEdit(this);
            r.email->setObjectName(QLatin1String("alertEmail") + id);
            r.email->setAccessibleName(tr("%1: e-mail address").arg(events[e]));
            r.test = new QPushButton(tr("Send Test"), this);
            r.test->setObjectName(QLatin1String("alertEmailTest") + id);
            grid->addWidget(r.emailUse, line, 1, 1, 3, Qt::AlignRight);
            grid->addWidget(r.email, line, 4);
            grid->addWidget(r.test, line, 5);
            connect(r.emailUse, &QCheckBox::toggled, this, &TAlertSetEditor::ShowState);
            // The event number is captured by value, as e changes with each pass and is gone when
            // the button is clicked.
            connect(r.test, &QPushButton::clicked, this, [this, e] { SendTest(e); });
            ++line;
        }
    }
    m_sendLog = new QCheckBox(tr("Attach the Task's log to the finish e-mail"), this);
    m_sendLog->setObjectName(QStringLiteral("alertSendLog%1").arg(mode));
    grid->addWidget(m_sendLog, line++, 1, 1, 5);
    m_testResult = new QLabel(this);
    m_testResult->setObjectName(QStringLiteral("alertTestResult%1").arg(mode));
    m_testResult->setWordWrap(true);
    m_testResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(m_testResult, line++, 0, 1, 6);
    grid->setColumnStretch(4, 1);
    // After six event lines, five e-mail lines, the log box on 12 and the result on 13, line is
    // 14. Stretching that empty row takes up the spare height and keeps the others together at the
    // top.
    grid->setRowStretch(line, 1);
    connect(m_runner, &TMailTestRunner::finished, this, [this](const TTestMailResult &result) {
        m_testResult->setText(TMailTestRunner::Describe(result));
        ShowState();
    });
}

// Greying out a field does not clear it: its text stays and Store still writes it. All test
// buttons depend on the same runner, so a test started in one row blocks those of the other rows
// too.
void TAlertSetEditor::ShowState()
{
    for (Row &r : m_rows) {
        r.soundFile->setEnabled(r.sound->isChecked());
        r.browse->setEnabled(r.sound->isChecked());
        // The File row has no e-mail widgets, and its pointers stay null from Row's initialisers.
        if (r.email) {
            r.email->setEnabled(r.emailUse->isChecked());
            r.test->setEnabled(r.emailUse->isChecked() && !m_runner->Busy());
        }
    }
    m_sendLog->setEnabled(m_rows[EventCount - 1].emailUse->isChecked());
}

// Uses the address typed in this row, saved or not, but the mail server from the global settings.
// Edits on the E-mail page that are not yet saved therefore have no effect here, which is why the
// message asks for OK first. A blank address or server ends the method before the runner is
// started.
void TAlertSetEditor::SendTest(int event)
{
    const QString address = m_rows[event].email->text().trimmed();
    if (address.isEmpty()) {
        m_testResult->setText(tr("Please enter the e-mail address to send the test to."));
        m_rows[event].email->setFocus();
        return;
    }
    const TMailSettings settings = GlobalMailSettings();
    if (settings.Server.trimmed().isEmpty()) {
        m_testResult->setText(tr("No SMTP server is set: enter it on the E-mail page and press OK first."));
        return;
    }
    m_testResult->setText(tr("Sending a test e-mail to %1 through %2...").arg(address, settings.Server));
    // The job holds its own copies of the settings and the address, so it depends neither on the
    // widgets nor on this method's locals.
    m_runner->Start([settings, address] { return SendEventTestEmail(settings, address); });
    // Run after Start so that the buttons reflect the runner's new state.
    ShowState();
}

// Each value is read separately through its member pointer, so the record is not taken as one
// snapshot if something else changes it meanwhile.
void TAlertSetEditor::Load(const TSettingsEventAlerts &a)
{
    for (int e = 0; e < EventCount; ++e) {
        const EventFields &f = Events[e];
        Row &r = m_rows[e];
        r.dialog->setChecked((a.*f.dialog).load());
        r.balloon->setChecked((a.*f.balloon).load());
        r.sound->setChecked((a.*f.sound).load());
        r.soundFile->setText((a.*f.soundFile).get());
        if (f.emailUse) {
            r.emailUse->setChecked((a.*f.emailUse).load());
            r.email->setText((a.*f.email).get());
        }
    }
    m_sendLog->setChecked(a.FinishEmailSendLog.load());
    // Needed even though the boxes are connected: toggled is emitted only when a state changes, so
    // loading values equal to the present ones would leave the fields as they were.
    ShowState();
}

// Writes sound files and addresses even where their box is unticked, so they are there again when
// the user ticks it later.
void TAlertSetEditor::Store(TSettingsEventAlerts &a) const
{
    for (int e = 0; e < EventCount; ++e) {
        const EventFields &f = Events[e];
        const Row &r = m_rows[e];
        (a.*f.dialog).store(r.dialog->isChecked());
        (a.*f.balloon).store(r.balloon->isChecked());
        (a.*f.sound).store(r.sound->isChecked());
        (a.*f.soundFile).set(r.soundFile->text());
        // For File both e-mail pointers are null and must not be applied to the record.
        if (f.emailUse) {
            (a.*f.emailUse).store(r.emailUse->isChecked());
            (a.*f.email).set(r.email->text());
        }
    }
    a.FinishEmailSendLog.store(m_sendLog->isChecked());
}
