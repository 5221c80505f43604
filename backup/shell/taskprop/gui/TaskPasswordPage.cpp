/*
 * Edits the task's own password and reminder phrase, or the choice to use the default protection.
 * The choice is bound to its task field, while the texts are copied by hand in Load and Store,
 * because two boxes stand for one password and must agree before it is written.
 */
#include "backup/shell/taskprop/gui/TaskPasswordPage.h"

#include "common/Language.h"

#include <QFormLayout>
#include <QRadioButton>

TTaskPasswordPage::TTaskPasswordPage(QWidget *parent)
    : TTaskPropPage(
        LangStr(QStringLiteral("Task Password"), QStringLiteral("strTaskPropAdvancedTaskPassword")), parent)
{
    auto *custom = new QWidget(this);
    auto *form = new QFormLayout(custom);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setContentsMargins(0, 0, 0, 0);
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    m_password = Named(new QLineEdit(custom), "taskPassword");
    m_confirm = Named(new QLineEdit(custom), "taskPassword2");
    m_reminder = Named(new QLineEdit(custom), "taskReminder");
    m_password->setEchoMode(QLineEdit::Password);
    m_confirm->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Password:"), m_password);
    form->addRow(tr("Confirm password:"), m_confirm);
    form->addRow(tr("Reminder phrase (to be shown if you forget your password):"), m_reminder);
    m_choice = AddDefaultChoice(tr("Use your custom password for this Task:"), custom);
    Body()->addWidget(Note(tr("An empty password lets anyone change the Task.")));
    Body()->addStretch(1);
    BindDefault(m_choice, TASK_FIELD(ProtectionUseDefault));
}

void TTaskPasswordPage::Load(const TTask &task)
{
    TTaskPropPage::Load(task);
    m_password->setText(task.ProtectionPassword);
    // Both boxes get the stored password, so a page left untouched passes the comparison in Store.
    m_confirm->setText(task.ProtectionPassword);
    m_reminder->setText(task.ProtectionReminder);
}

void TTaskPasswordPage::Store(TTask &task) const
{
    TTaskPropPage::Store(task);
    // If the boxes differ, the task keeps its old password and its old reminder, though the bound
    // fields are already stored. Two empty boxes count as equal, so an empty password is written.
    if (!PasswordsDiffer()) {
        task.ProtectionPassword = m_password->text();
        task.ProtectionReminder = m_reminder->text();
    }
}

bool TTaskPasswordPage::CustomChosen() const { return !m_choice->UseDefault(); }
bool TTaskPasswordPage::PasswordsDiffer() const { return m_password->text() != m_confirm->text(); }
