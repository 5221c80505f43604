/*
 * Edits the programs started before and after a task. AddRow builds the same group of controls for
 * both cases, and the constructor binds each group to its own set of task fields. ApplyState needs
 * nothing from the rest of the dialog, only the state of this page's own boxes.
 */
#include "backup/shell/taskprop/gui/RunProgramsPage.h"

#include "common/Language.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QPushButton>

TRunProgramsPage::TRunProgramsPage(QWidget *parent)
    : TTaskPropPage(LangStr(QStringLiteral("Run Programs"), QStringLiteral("strTaskPropAdvancedRunPrograms")),
                    parent)
{
    auto *custom = new QWidget(this);
    auto *grid = new QGridLayout(custom);
    grid->setContentsMargins(0, 0, 0, 0);
    custom->setLayout(grid);
    // AddRow looks up the grid through custom, so the layout has to be in place before these
    // calls.
    m_before = AddRow(custom, tr("Before running the Task:"), "before");
    m_after = AddRow(custom, tr("After running the Task:"), "after");
    m_choice = AddDefaultChoice(tr("Use custom Run Programs settings for this Task:"), custom);
    Body()->addStretch(1);
    BindDefault(m_choice, TASK_FIELD(RunProgramsUseDefault));
    BindCheck(m_before.use, TASK_FIELD(RunProgramsBefore));
    BindText(m_before.program, TASK_FIELD(BeforeProgramName));
    BindCheck(m_before.wait, TASK_FIELD(BeforeWaitProgram));
    BindCheck(m_after.use, TASK_FIELD(RunProgramsAfter));
    BindText(m_after.program, TASK_FIELD(AfterProgramName));
    BindCheck(m_after.wait, TASK_FIELD(AfterWaitProgram));
}

TRunProgramsPage::Row TRunProgramsPage::AddRow(QWidget *parent, const QString &caption, const char *name)
{
    // The cast is unchecked: the parent must already have a QGridLayout.
    auto *grid = static_cast<QGridLayout *>(parent->layout());
    // Each group takes three grid rows, r to r + 2, below those already there.
    const int r = grid->rowCount();
    Row row;
    row.use = new QCheckBox(caption, parent);
    row.use->setObjectName(QLatin1String(name) + QStringLiteral("Use"));
    row.program = new QLineEdit(parent);
    row.program->setObjectName(QLatin1String(name) + QStringLiteral("Program"));
    row.browse = new QPushButton(tr("Browse..."), parent);
    row.wait = new QCheckBox(tr("Wait for the program before proceeding"), parent);
    grid->addWidget(row.use, r, 0, 1, 2);
    grid->addWidget(row.program, r + 1, 0);
    grid->addWidget(row.browse, r + 1, 1);
    grid->addWidget(row.wait, r + 2, 0, 1, 2);
    // ApplyState depends on this box.
    Governs(row.use);
    // Captured by value, because row is a local that is gone when the button is clicked.
    QLineEdit *edit = row.program;
    connect(row.browse, &QPushButton::clicked, this, [this, edit] {
        const QString file = QFileDialog::getOpenFileName(this, tr("Select program"), edit->text(),
                                                          tr("Programs and scripts (*)"));
        // A cancelled file dialog returns an empty string; the path entered before then stays.
        if (!file.isEmpty())
            edit->setText(file);
    });
    return row;
}

void TRunProgramsPage::ApplyState(const TPropState &)
{
    m_choice->ApplyState();
    for (const Row *r : {&m_before, &m_after}) {
        // Only greyed out: the path and the wait tick survive while the program is switched off.
        r->program->setEnabled(r->use->isChecked());
        r->browse->setEnabled(r->use->isChecked());
        r->wait->setEnabled(r->use->isChecked());
    }
}
