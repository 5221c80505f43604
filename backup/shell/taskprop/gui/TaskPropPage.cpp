/*
 * Gives the pages their shared behaviour: Load and Store run the bindings a page has added, and
 * the controls passed to Governs are funnelled into the one StateChanged signal, on which the
 * dialog re-applies its rules.
 */
#include "backup/shell/taskprop/gui/TaskPropPage.h"

#include <QRadioButton>
#include <QVBoxLayout>

TTaskPropPage::TTaskPropPage(const QString &heading, QWidget *parent)
    : TPageFrame(heading, QStringLiteral("pageHeading"), parent)
{
}

void TTaskPropPage::Load(const TTask &task) { m_bindings.Load(task); }

void TTaskPropPage::Store(TTask &task) const { m_bindings.Store(task); }

void TTaskPropPage::ApplyState(const TPropState &) {}

void TTaskPropPage::Governs(QAbstractButton *button)
{
    connect(button, &QAbstractButton::toggled, this, &TTaskPropPage::StateChanged);
}

void TTaskPropPage::Governs(QComboBox *list)
{
    connect(list, &QComboBox::currentIndexChanged, this, &TTaskPropPage::StateChanged);
}

TDefaultChoice *TTaskPropPage::AddDefaultChoice(const QString &customCaption, QWidget *custom)
{
    auto *choice = new TDefaultChoice(customCaption, custom, this);
    Body()->addWidget(choice);
    // A radio button toggles when it goes off as well as on, so watching one of the two is enough.
    Governs(choice->CustomButton());
    return choice;
}
