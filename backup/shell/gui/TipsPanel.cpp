/*
 * Shows one tip at a time from a fixed list and steps through it in a circle. A tip may carry a
 * help topic in front of its text; TipTopic and TipText split the two, and the More Help button
 * sends the topic out through helpRequested. Every change of tip goes through ShowTip, which keeps
 * the index, the LastTip setting, the label and the button in step.
 */
#include "backup/shell/gui/TipsPanel.h"

#include "backup/config/Settings.h"
#include "backup/shell/gui/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The list must not be empty, because ShowTip divides by its size. A tip that starts with a
// slash is read as topic, blank, text, so plain text must not begin with one. LastTip stores a
// position, so inserting or reordering tips changes which one a stored number shows, and new tips
// belong before the closing one.
const QStringList &TTipsPanel::Tips()
{
    static const QStringList tips = {
        QStringLiteral("/files/quickstart.html To make your first task, choose Task > New, pick the folders "
                       "to copy and where the copies go."),
        QStringLiteral("/files/taskgroups.html Task groups keep many tasks in order. Drag a task onto a "
                       "group to move it there."),
        QStringLiteral("Double-click a task to run it at once."),
        QStringLiteral("Double-click a group to run every task in it."),
        QStringLiteral("/files/mainwindow.html The log below the task list shows what the selected task did. "
                       "Errors are drawn in red."),
        QStringLiteral("Press F3 in the log to find the next line that holds the text you searched for."),
        QStringLiteral("Select log lines and press Ctrl+C to copy them with their dates and times."),
        QStringLiteral(
            "Use Save as in the log's menu to keep a copy of a task's log in a file of your choice."),
        QStringLiteral("Closing the main window keeps Brackenhold running in the notification area, so "
                       "scheduled tasks still run."),
        QStringLiteral(
            "Pause all Tasks in the notification-area menu holds every schedule until you untick it."),
        QStringLiteral("/files/commandlineoptions.html brackenhold \"/RUNTASK=My Task\" starts a task from a "
                       "script or a desktop launcher."),
        QStringLiteral("/files/commandlineoptions.html /EXITWHENIDLE ends the program once no task runs or "
                       "waits to run."),
        QStringLiteral(
            "Click a column header to sort the task list by it; click again to reverse the order."),
        QStringLiteral("View > Details shows the last and next run of every task."),
        QStringLiteral(
            "The keypad's + and - keys move the selected task's last run one day forward or back."),
        QStringLiteral("A task marked with the red sign ended with an error. Its log tells why."),
        QStringLiteral("Pause holds a running task at its next file; choose Pause again to go on."),
        QStringLiteral("Stop ends a running task after the file it is copying."),
        QStringLiteral(
            "Duplicate makes a copy of the selected task with all its settings, ready to be changed."),
        QStringLiteral("/files/synchronize.html A synchronize task copies new files both ways and carries "
                       "deletions across."),
        QStringLiteral("/files/move.html A move task deletes the source files once they are copied safely."),
        QStringLiteral("Versions keep the replaced copies of your files, named with the date and time of "
                       "their replacement."),
        QStringLiteral("Index files let a task skip unchanged files without reading the destination."),
        QStringLiteral("Tasks can verify every copy by its CRC-32 checksum."),
        QStringLiteral("An FTP destination can use passive mode and TLS when the server offers it."),
        QStringLiteral("A task can compress its copies into ZIP archives, with a password if you wish."),
        QStringLiteral("Filters choose which files a task copies: by name, size, date or attributes."),
        QStringLiteral("A task can wait for its removable disk and start when the disk is plugged in."),
        QStringLiteral("A task can watch its source folders and run soon after a file changes."),
        QStringLiteral("A system-wide hot key can start a task from any program."),
        QStringLiteral("A task can run before you log off, so your day's work is saved."),
        QStringLiteral(
            "Alerts can show a dialog, a balloon, play a sound or send an e-mail, for each event of a run."),
        QStringLiteral("Silent mode (/SILENT=ON) makes alerts follow each task's settings for silent runs."),
        QStringLiteral("brackenholdctl list shows every task with its ID from a terminal."),
        QStringLiteral(
            "brackenholdctl export writes all settings to a file that brackenholdctl import reads back."),
        QStringLiteral(
            "Run programs before and after a task, for example to stop a database while it is copied."),
        QStringLiteral(
            "Limit a task's bandwidth so that copies to a network share leave room for other work."),
        QStringLiteral("Password-protect a task so that nobody changes or deletes it by mistake."),
        QStringLiteral(
            "Tools > Recover Deleted Files starts the recovery program for files deleted by mistake."),
        QStringLiteral(
            "Last Tip: You have seen all the tips. You can now read them again from the beginning."),
    };
    return tips;
}

// Returns the part before the first blank, so "/files/move.html A move task..." gives
// "/files/move.html". A tip without a leading slash has no topic and gives an empty string, which
// is what disables More Help. With a slash but no blank, the whole tip is the topic.
QString TTipsPanel::TipTopic(const QString &tip)
{
    if (!tip.startsWith(QLatin1Char('/')))
        return {};
    const int blank = int(tip.indexOf(QLatin1Char(' ')));
    return blank < 0 ? tip : tip.left(blank);
}

// The counterpart of TipTopic: what follows the first blank, or the whole tip when it has no
// topic. Only the first blank splits, so the tip about /EXITWHENIDLE keeps that word at the start
// of its text. A topic with no blank after it gives an empty text.
QString TTipsPanel::TipText(const QString &tip)
{
    if (!tip.startsWith(QLatin1Char('/')))
        return tip;
    const int blank = int(tip.indexOf(QLatin1Char(' ')));
    return blank < 0 ? QString() : tip.mid(blank + 1);
}

TTipsPanel::TTipsPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TipsPanel"));
    auto *icon = new QLabel;
    icon->setPixmap(Icons::Themed("dialog-information", "tip").pixmap(32, 32));
    m_text = new QLabel;
    m_text->setObjectName(QStringLiteral("TipText"));
    m_text->setWordWrap(true);
    // Lets the user mark and copy a tip, for example one that holds a command line.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *prev = new QPushButton(QStringLiteral("&Previous Tip"));
    auto *next = new QPushButton(QStringLiteral("&Next Tip"));
    m_more = new QPushButton(QStringLiteral("&More Help"));
    prev->setObjectName(QStringLiteral("PreviousTip"));
    next->setObjectName(QStringLiteral("NextTip"));
    m_more->setObjectName(QStringLiteral("MoreHelp"));
    connect(prev, &QPushButton::clicked, this, &TTipsPanel::PreviousTip);
    connect(next, &QPushButton::clicked, this, &TTipsPanel::NextTip);
    // The index is read at the moment of the click, so the button follows the tip on show. ShowTip
    // enables the button only for tips with a topic, so the topic sent is not empty.
    connect(m_more, &QPushButton::clicked, this,
            [this] { emit helpRequested(TipTopic(Tips().at(m_index))); });
    // Being the panel's layout, it makes the panel the parent of each widget added to it, so they
    // are deleted with the panel, including those kept only in local variables.
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(6, 4, 6, 4);
    lay->addWidget(icon, 0, Qt::AlignTop);
    // The stretch of 1 gives the text all the spare width, while the icon and the buttons have
    // none.
    lay->addWidget(m_text, 1);
    lay->addWidget(prev);
    lay->addWidget(next);
    lay->addWidget(m_more);
    // Must stay after the label and the More Help button are created, since ShowTip writes to
    // both. It also gives m_index its first value from the setting, before any button can be
    // clicked.
    ShowTip(Settings().LastTip);
}

// Accepts any number, so callers may step past either end and a stored value may be out of range.
void TTipsPanel::ShowTip(int index)
{
    const int n = int(Tips().size());
    // The remainder of a negative number is negative or zero in C++, so n is added and the
    // remainder taken again. With 40 tips, -1 gives -1, then 39, the last tip; 40 gives 0, the
    // first; 85 gives 5.
    m_index = ((index % n) + n) % n;
    // Stores the wrapped number, so an out-of-range setting is replaced as soon as the panel is
    // built. A panel built later from this value starts at the same tip, not at the one after it.
    Settings().LastTip = m_index;
    m_text->setText(TipText(Tips().at(m_index)));
    m_more->setEnabled(!TipTopic(Tips().at(m_index)).isEmpty());
}

// Neither step checks for an end, because ShowTip wraps: after the last tip comes the first, and
// before the first comes the last.
void TTipsPanel::NextTip() { ShowTip(m_index + 1); }
void TTipsPanel::PreviousTip() { ShowTip(m_index - 1); }
// Read back from the label, so it is the text as displayed, without the topic.
QString TTipsPanel::CurrentText() const { return m_text->text(); }
bool TTipsPanel::MoreHelpEnabled() const { return m_more->isEnabled(); }
