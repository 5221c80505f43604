/*
 * Lists the profile names stored with a task as ticked entries and writes back those still ticked.
 * The names travel as one comma-separated string, split in Load and joined in Store, while the
 * choice between default and custom settings goes through a base class binding.
 */
#include "backup/shell/taskprop/gui/HardwareProfilePage.h"

#include "common/Language.h"

#include <QListWidget>
#include <QVBoxLayout>

THardwareProfilePage::THardwareProfilePage(QWidget *parent)
    : TTaskPropPage(
        LangStr(QStringLiteral("Hardware Profile"), QStringLiteral("strTaskPropAdvancedHardwareProfile")),
        parent)
{
    auto *custom = new QWidget(this);
    auto *layout = new QVBoxLayout(custom);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = Named(new QListWidget(custom), "profileList");
    layout->addWidget(Note(tr("Skip the Task when the computer runs under one of these profiles:")));
    layout->addWidget(m_list);
    m_choice = AddDefaultChoice(tr("Use custom Hardware Profile settings for this Task:"), custom);
    Body()->addWidget(
        Named(Note(tr("This system has no hardware profiles, so a skip list never applies here. "
                      "Profiles stored with the Task are kept.")),
              "profileNote"));
    BindDefault(m_choice, TASK_FIELD(HardwareProfileUseDefault));
}

void THardwareProfilePage::Load(const TTask &task)
{
    TTaskPropPage::Load(task);
    // The page can be loaded more than once, and without clearing, the names of the earlier load
    // would stay and be stored too.
    m_list->clear();
    for (const QString &name : task.HardwareProfileSkipList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Giving the list as parent appends the item and makes the list its owner.
        auto *item = new QListWidgetItem(name, m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}

void THardwareProfilePage::Store(TTask &task) const
{
    TTaskPropPage::Store(task);
    QStringList names;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            names << m_list->item(i)->text();
    // Unchanged ticks keep the stored text exactly (its blanks and order included).
    const QStringList stored = task.HardwareProfileSkipList.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // With "A,,B" stored, the list holds A and B. If both stay ticked, the lists are equal and the
    // text remains "A,,B"; with A unticked it becomes "B".
    if (names != stored)
        task.HardwareProfileSkipList = names.join(QLatin1Char(','));
}
