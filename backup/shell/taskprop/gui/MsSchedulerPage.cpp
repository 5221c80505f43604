/*
 * Shows the system scheduler's entries for one task and lets the user edit or remove them. Load
 * remembers the task's name and ID, and each operation builds a fresh TTaskSchedulerControl from
 * these and calls FindWorkItem before using what it found. Changes go straight to the scheduler
 * and not into the task object. After an attempted change Refresh reads the entries again, so the
 * list shows what is really there.
 */
#include "backup/shell/taskprop/gui/MsSchedulerPage.h"

#include "backup/scheduling/TaskSchedulerControl.h"
#include "common/Language.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Takes the current lines as the starting text and overwrites them only on OK; after Cancel
// `schedules` is unchanged and the result is false.
bool AskSchedules(QWidget *parent, QString *schedules)
{
    bool ok = false;
    const QString text = QInputDialog::getMultiLineText(
        parent, QObject::tr("Schedules"),
        QObject::tr("One crontab schedule per line, e.g. \"0 3 * * *\" (every day at 3:00),\n"
                    "\"30 22 * * 1-5\" (working days at 22:30) or \"@weekly\":"),
        *schedules, &ok);
    if (ok)
        *schedules = text;
    return ok;
}

TMsSchedulerPage::ScheduleEditor &Editor()
{
    // One editor serves all pages of the process. Being a local static, it is set to the built-in
    // dialog on first use, whether a page or SetScheduleEditor gets here first.
    static TMsSchedulerPage::ScheduleEditor editor = AskSchedules;
    return editor;
}

} // namespace

void TMsSchedulerPage::SetScheduleEditor(ScheduleEditor editor)
{
    // An empty function restores the built-in dialog, so the stored editor can be called without a
    // test.
    Editor() = editor ? std::move(editor) : ScheduleEditor(AskSchedules);
}

TMsSchedulerPage::TMsSchedulerPage(QWidget *parent)
    : TTaskPropPage(
        LangStr(QStringLiteral("MS Task Scheduler"), QStringLiteral("strTaskPropAutorunMsTaskScheduler")),
        parent)
{
    Body()->addWidget(Note(tr("Runs of this Task can also be started by the system's task scheduler "
                              "(entries in your crontab), even while this program is not running. "
                              "Changes made here take effect at once.")));
    auto *row = new QHBoxLayout;
    m_triggers = Named(new QPlainTextEdit(this), "schedulerList");
    m_triggers->setReadOnly(true);
    m_triggers->setPlainText(tr("No triggers set"));
    row->addWidget(m_triggers, 1);
    auto *buttons = new QVBoxLayout;
    m_add = Named(new QPushButton(tr("&Add/Modify..."), this), "schedulerNew");
    m_remove = Named(new QPushButton(tr("&Remove..."), this), "schedulerRemove");
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    row->addLayout(buttons);
    Body()->addLayout(row, 1);
    const bool available = TTaskSchedulerControl::TaskSchedulerAvailable();
    m_add->setEnabled(available);
    m_remove->setEnabled(available);
    if (!available)
        Body()->addWidget(
            Named(Note(tr("The crontab command is not installed: the system scheduler cannot be used.")),
                  "schedulerNote"));
    connect(m_add, &QPushButton::clicked, this, &TMsSchedulerPage::AddOrModify);
    connect(m_remove, &QPushButton::clicked, this, &TMsSchedulerPage::Remove);
}

void TMsSchedulerPage::Load(const TTask &task)
{
    TTaskPropPage::Load(task);
    m_name = task.Name;
    m_id = task.ID;
    // The add button's state doubles as the flag for an available crontab command; without it the
    // list keeps its "No triggers set" text.
    if (m_add->isEnabled())
        Refresh();
}

void TMsSchedulerPage::Refresh()
{
    TTaskSchedulerControl control(m_name, m_id);
    // A failed lookup shows its error in place of the list, so it is not mistaken for a task
    // without entries.
    if (!control.FindWorkItem()) {
        m_triggers->setPlainText(control.ErrorString());
        return;
    }
    m_triggers->setPlainText(control.TriggersText());
}

void TMsSchedulerPage::AddOrModify()
{
    TTaskSchedulerControl control(m_name, m_id);
    if (!control.FindWorkItem()) {
        QMessageBox::warning(this, tr("Warning"), control.ErrorString());
        return;
    }
    QString schedules = control.Triggers().join(QLatin1Char('\n'));
    if (!Editor()(this, &schedules))
        return;
    QStringList list;
    // Lines are trimmed and blank ones dropped: "0 3 * * *", an empty line and " @weekly " give
    // two schedules.
    for (const QString &line : schedules.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            list << line.trimmed();
    if (!control.AddOrModify(list))
        QMessageBox::warning(this, tr("Warning"), control.ErrorString());
    Refresh();
}

void TMsSchedulerPage::Remove()
{
    TTaskSchedulerControl control(m_name, m_id);
    // With a failed lookup or no entry for this task there is nothing to confirm, so the question
    // is skipped and the list only brought up to date.
    if (!control.FindWorkItem() || control.WorkItemName().isEmpty()) {
        Refresh();
        return;
    }
    if (QMessageBox::question(this, tr("Confirmation"),
                              tr("Remove the entries of this Task from the system scheduler?"))
        != QMessageBox::Yes)
        return;
    if (!control.Remove())
        QMessageBox::warning(this, tr("Warning"), control.ErrorString());
    Refresh();
}
