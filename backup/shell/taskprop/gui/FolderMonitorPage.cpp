/*
 * Builds a master check box and, indented below it, one box per kind of change plus a delay in
 * seconds, and ties each control to a field of the task's FoldersMonitor settings. The page has no
 * loading or storing code of its own; the bindings made in the constructor name the fields.
 * ApplyState makes the lower block follow the master box.
 */
#include "backup/shell/taskprop/gui/FolderMonitorPage.h"

#include "common/Language.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

TFolderMonitorPage::TFolderMonitorPage(QWidget *parent)
    : TTaskPropPage(
        LangStr(QStringLiteral("Folder Monitor"), QStringLiteral("strTaskPropAutorunFolderMonitor")), parent)
{
    m_use = Named(new QCheckBox(tr("Start the Task if a change is detected in:"), this), "monitorUse");
    Body()->addWidget(m_use);
    m_inner = Named(new QWidget(this), "monitorKinds");
    auto *grid = new QGridLayout(m_inner);
    grid->setContentsMargins(20, 0, 0, 0);
    auto add = [&](const QString &caption, int row, int col) {
        auto *box = new QCheckBox(caption, m_inner);
        grid->addWidget(box, row, col);
        return box;
    };
    BindCheck(add(tr("Filenames"), 0, 0), TASK_FIELD(FoldersMonitor.MonitorFileName));
    BindCheck(add(tr("Subfolder names"), 1, 0), TASK_FIELD(FoldersMonitor.MonitorFolderName));
    BindCheck(add(tr("Attributes"), 2, 0), TASK_FIELD(FoldersMonitor.MonitorAttributes));
    BindCheck(add(tr("Size"), 0, 1), TASK_FIELD(FoldersMonitor.MonitorSize));
    BindCheck(add(tr("Modification Date/Time"), 1, 1), TASK_FIELD(FoldersMonitor.MonitorLastWrite));
    BindCheck(add(tr("Security Attributes"), 2, 1), TASK_FIELD(FoldersMonitor.MonitorSecurity));
    auto *wait = new QHBoxLayout;
    auto *doWait = new QCheckBox(tr("Wait:"), m_inner);
    auto *secs = new QSpinBox(m_inner);
    // A spin box starts with an upper limit of 99 and clamps what it is given, so without this
    // range a stored wait of 300 seconds would show as 99.
    secs->setRange(0, 99999);
    wait->addWidget(doWait);
    wait->addWidget(secs);
    wait->addWidget(new QLabel(tr("seconds before running the Task"), m_inner));
    wait->addStretch(1);
    grid->addLayout(wait, 3, 0, 1, 2);
    Body()->addWidget(m_inner);
    Body()->addWidget(Note(tr("The source folders of the Task are watched while the program runs.")));
    Body()->addStretch(1);
    BindCheck(m_use, TASK_FIELD(FoldersMonitor.Use));
    BindCheck(doWait, TASK_FIELD(FoldersMonitor.DoWait));
    BindSpin(secs, TASK_FIELD(FoldersMonitor.WaitSeconds));
    Governs(m_use);
}

// The kinds and the wait row are children of m_inner, so one call enables or greys them all. Their
// values survive while greyed. "Wait:" is not looked at here, so the seconds can be edited with it
// unticked.
void TFolderMonitorPage::ApplyState(const TPropState &) { m_inner->setEnabled(m_use->isChecked()); }
