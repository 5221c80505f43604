/*
 * Shows the task's name, ID and action next to an optional user and password. The two log-on
 * fields go through the base class bindings, while name, ID and action are copied by hand in Load
 * and Store, each of which calls the base version first. Edits of the name and picks of an action
 * are passed on as signals.
 */
#include "backup/shell/taskprop/gui/GeneralPage.h"

#include "common/Language.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>

TGeneralPage::TGeneralPage(QWidget *parent)
    : TTaskPropPage(LangStr(QStringLiteral("General"), QStringLiteral("strTaskPropGeneral")), parent)
{
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    m_name = Named(new QLineEdit(this), "taskName");
    form->addRow(tr("Type in the Task name here:"), m_name);
    m_id = Named(new QLineEdit(this), "taskId");
    m_id->setReadOnly(true);
    form->addRow(tr("Task ID:"), m_id);
    m_action = Named(new QComboBox(this), "taskAction");
    m_action->addItems({tr("Backup"), tr("Synchronization"), tr("Move")});
    form->addRow(tr("Task Action:"), m_action);
    Body()->addLayout(form);

    auto *auth = new QGroupBox(tr("Authentication (optional): *"), this);
    auto *authForm = new QFormLayout(auth);
    authForm->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    auto *user = Named(new QLineEdit(auth), "authUser");
    auto *password = Named(new QLineEdit(auth), "authPassword");
    password->setEchoMode(QLineEdit::Password);
    authForm->addRow(tr("User:"), user);
    authForm->addRow(tr("Password:"), password);
    authForm->addRow(Note(tr("* The Task runs with the file permissions of this user "
                             "(only when the program runs with administrator rights).")));
    Body()->addWidget(auth);
    Body()->addStretch(1);
    BindText(user, TASK_FIELD(AuthUser));
    BindText(password, TASK_FIELD(AuthPassword));

    // textChanged also fires when Load sets a different name, so listeners hear of that too. The
    // activated signal used for the action comes only from the user's choice, so setting the index
    // in Load does not raise ActionChosen.
    connect(m_name, &QLineEdit::textChanged, this, &TGeneralPage::NameChanged);
    connect(m_action, &QComboBox::activated, this, &TGeneralPage::ActionChosen);
}

void TGeneralPage::Load(const TTask &task)
{
    TTaskPropPage::Load(task);
    m_name->setText(task.Name);
    m_id->setText(task.ID);
    // The enumeration value is used as the list index, so the three entries must stay in the order
    // of TTaskAction.
    m_action->setCurrentIndex(int(task.TaskAction));
}

void TGeneralPage::Store(TTask &task) const
{
    TTaskPropPage::Store(task);
    task.Name = m_name->text();
    // An action outside the list, such as 5 with three entries, leaves the combo box without a
    // selection (index -1), and is stored as a backup. The ID is read-only and is not written
    // back.
    task.TaskAction = m_action->currentIndex() < 0 ? taBackup : TTaskAction(m_action->currentIndex());
}
