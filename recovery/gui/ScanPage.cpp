/*
 * Shows the progress of one scan by reading its TScanState in TRecoveryMain; the page keeps no
 * counters of its own. ScanStateChanged leads to Update, which refreshes the bar, counters, status
 * and buttons, while a half-second timer calls Tick for the times alone. Stop goes straight to the
 * engine, but Start only emits StartRequested and leaves the launch to whoever listens.
 */
#include "recovery/gui/ScanPage.h"

#include "recovery/RecoveryDrive.h"
#include "recovery/RecoveryMain.h"
#include "recovery/gui/WizardIcons.h"

#include "common/Language.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Fractions of a second are dropped and hours do not wrap: 3725000 ms gives "01:02:05", and 100
// hours give "100:00:00".
QString duration(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TScanPage::TScanPage(TRecoveryMain &main, int scan, QWidget *parent)
    : TWizardPage(scan == scanFileSystem
                      ? LangStr("Step 5 of 9: Scanning the file system...", "strScanFileSystemTitle")
                      : LangStr("Step 7 of 9: Scanning drive sectors...", "strScanDriveSectorsTitle"),
                  parent)
    , m_main(main)
    , m_scan(scan)
{
    m_bar = new QProgressBar;
    Body()->addWidget(m_bar);
    auto *form = m_form = new QFormLayout;
    m_status = new QLabel;
    m_found = new QLabel(QStringLiteral("0"));
    m_position = new QLabel;
    m_free = new QLabel;
    m_elapsed = new QLabel(duration(0));
    m_remaining = new QLabel;
    form->addRow(LangStr("Status:", "strStatus"), m_status);
    form->addRow(LangStr("Files found:", "strFilesFound"), m_found);
    form->addRow(scan == scanFileSystem ? LangStr("Records:", "strRecords")
                                        : LangStr("Clusters:", "strClusters"),
                 m_position);
    form->addRow(LangStr("Free clusters:", "strFreeClusters"), m_free);
    form->addRow(LangStr("Elapsed time:", "strElapsedTime"), m_elapsed);
    form->addRow(LangStr("Remaining time:", "strRemainingTime"), m_remaining);
    Body()->addLayout(form);
    m_log = new QPlainTextEdit;
    m_log->setReadOnly(true);
    // The oldest lines drop out beyond this limit, so a long scan cannot grow the log without end.
    m_log->setMaximumBlockCount(5000);
    Body()->addWidget(m_log, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_start =
        new QPushButton(WizardIcons::Themed("media-playback-start", "start"), LangStr("Start", "strStart"));
    m_stop = new QPushButton(WizardIcons::Themed("media-playback-stop", "stop"), LangStr("Stop", "strStop"));
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    Body()->addLayout(buttons);
    ShowFreeClusters(false);

    m_clock = new QTimer(this);
    m_clock->setInterval(500);
    connect(m_clock, &QTimer::timeout, this, &TScanPage::Tick);
    connect(m_stop, &QPushButton::clicked, this, [this] { m_main.StopScan(m_scan); });
    connect(m_start, &QPushButton::clicked, this, &TScanPage::StartRequested);
    // The signals carry a scan number because both scans report through the same object; each page
    // must pick out its own.
    connect(&m_main, &TRecoveryMain::ScanStateChanged, this, [this](int s) {
        if (s == m_scan)
            Update();
    });
    connect(&m_main, &TRecoveryMain::LogLine, this, [this](int s, const QString &text) {
        if (s == m_scan)
            m_log->appendPlainText(text);
    });
    // Fills the labels and button states from the current state, so it needs all the widgets
    // above.
    Update();
}

void TScanPage::ShowFreeClusters(bool shown) { m_form->setRowVisible(m_free, shown); }

void TScanPage::ClearLog() { m_log->clear(); }

void TScanPage::Update()
{
    const TScanState &s = m_main.State[m_scan];
    // The timer's activity serves as the memory of the last state: running with an idle timer
    // means the scan has just begun, so the elapsed time restarts once and not on each later
    // update.
    if (s.Running && !m_clock->isActive()) {
        m_time.start();
        m_clock->start();
    }
    if (!s.Running && m_clock->isActive()) {
        m_clock->stop();
        // One last Tick fixes the final elapsed time; the estimate it writes is then replaced by
        // zero.
        Tick();
        m_remaining->setText(duration(0));
    }
    // A range of 0 to 0 makes Qt show a busy bar, used while a running scan has no total yet.
    // Otherwise the bar counts in thousandths: 250 of 2000 gives 125.
    m_bar->setRange(0, s.Total > 0 ? 1000 : (s.Running ? 0 : 1000));
    m_bar->setValue(s.Total > 0 ? int(qMin<qint64>(1000, s.Current * 1000 / s.Total)) : (s.Done ? 1000 : 0));
    m_found->setText(ThousandsText(s.FilesFound));
    m_position->setText(ThousandsText(s.Current) + QStringLiteral(" / ") + ThousandsText(s.Total));
    m_free->setText(ThousandsText(s.FreeClusters));
    // The order decides when several flags are set: a stopped scan reads "Stopped" even if Done is
    // set too.
    m_status->setText(s.Running      ? LangStr("Scanning...", "strScanning")
                      : s.Cancelled  ? LangStr("Stopped", "strStopped")
                      : s.InitFailed ? LangStr("Can't initialize disk!", "strErrorCantInitializeDisk")
                      : s.Done       ? LangStr("Done", "strDone")
                                     : LangStr("Ready", "strReady"));
    m_stop->setEnabled(s.Running);
    m_start->setEnabled(!s.Running && !s.Done && m_main.CurrentDrive());
}

void TScanPage::Tick()
{
    const TScanState &s = m_main.State[m_scan];
    const qint64 ms = m_time.isValid() ? m_time.elapsed() : 0;
    m_elapsed->setText(duration(ms));
    // Assumes a steady pace: 200 of 800 after 60 seconds leaves 60 * 600 / 200 = 180 seconds. The
    // tests prevent a division by zero and a negative result.
    if (s.Total > 0 && s.Current > 0 && s.Current <= s.Total)
        m_remaining->setText(duration(ms * (s.Total - s.Current) / s.Current));
    else
        m_remaining->setText(QStringLiteral("--:--:--"));
}
