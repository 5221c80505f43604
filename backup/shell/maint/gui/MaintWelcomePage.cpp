/*
 * Asks whether to back up or restore. The two radio buttons hold the choice themselves, and
 * choiceChanged tells the wizard when to look at it again.
 */
#include "backup/shell/maint/gui/MaintWelcomePage.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

TMaintWelcomePage::TMaintWelcomePage(QWidget *parent)
    : TMaintPage(QStringLiteral("WelcomePage"), QStringLiteral("Welcome to Settings Maintenance Wizard!"),
                 parent)
{
    auto *intro =
        new QLabel(QStringLiteral("This wizard saves all settings of Brackenhold (program settings, task "
                                  "groups, tasks and the window layout) to a file, or restores them from "
                                  "such a file.\n\nWhat do you want to do?"));
    intro->setObjectName(QStringLiteral("WelcomeIntro"));
    intro->setWordWrap(true);
    m_backup = new QRadioButton(QStringLiteral("Backup: Save current settings to a file"));
    m_backup->setObjectName(QStringLiteral("ChoiceBackup"));
    m_restore = new QRadioButton(QStringLiteral("Restore: Load settings from a file"));
    m_restore->setObjectName(QStringLiteral("ChoiceRestore"));
    // The group is exclusive: at most one button is checked, and none until the user or SetChoice
    // picks one.
    auto *group = new QButtonGroup(this);
    group->addButton(m_backup);
    group->addButton(m_restore);
    connect(group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *, bool on) {
        // Switching toggles two buttons, one off and one on. Passing on only the "on" gives one
        // signal for each switch.
        if (on)
            emit choiceChanged();
    });
    Body()->addWidget(intro);
    Body()->addSpacing(8);
    Body()->addWidget(m_backup);
    Body()->addWidget(m_restore);
    Body()->addStretch(1);
}

TMaintWelcomePage::TChoice TMaintWelcomePage::Choice() const
{
    return m_backup->isChecked() ? Backup : m_restore->isChecked() ? Restore : NoChoice;
}

// Checking a button emits choiceChanged just as a click does, unless it was checked already.
// NoChoice changes nothing, as an exclusive group does not let its checked button be cleared.
void TMaintWelcomePage::SetChoice(TChoice choice)
{
    if (choice == Backup)
        m_backup->setChecked(true);
    else if (choice == Restore)
        m_restore->setChecked(true);
}
