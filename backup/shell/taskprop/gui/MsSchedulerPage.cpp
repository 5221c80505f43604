#include "backup/shell/taskprop/gui/MsSchedulerPage.h"

#include "common/Language.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TMsSchedulerPage::TMsSchedulerPage(QWidget *parent)
    : TTaskPropPage(LangStr(QStringLiteral("MS Task Scheduler"), QStringLiteral("strTaskPropAutorunMsTaskScheduler")),
                    parent)
{
    Body()->addWidget(Note(tr("Runs of this Task can also be started by the system's task scheduler "
                              "(entries in your crontab), even while this program is not running.")));
    auto *row = new QHBoxLayout;
    auto *list = Named(new QListWidget(this), "schedulerList");
    row->addWidget(list, 1);
    auto *buttons = new QVBoxLayout;
    auto *add = Named(new QPushButton(tr("New Schedule..."), this), "schedulerNew");
    auto *edit = Named(new QPushButton(tr("Properties..."), this), "schedulerEdit");
    buttons->addWidget(add);
    buttons->addWidget(edit);
    buttons->addStretch(1);
    row->addLayout(buttons);
    Body()->addLayout(row, 1);
    for (QWidget *w : std::initializer_list<QWidget *>{list, add, edit})
        w->setEnabled(false);
    auto *note = Named(Note(tr("Not available yet: this version cannot create system scheduler entries. "
                               "Use the \"Internal Schedule\" page instead.")),
                       "schedulerNote");
    Body()->addWidget(note);
}
