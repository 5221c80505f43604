/*
 * Edits how a task behaves on battery power. The check boxes are bound to their fields, whereas
 * the mode is stored as a letter, which Load turns into a ticked radio button and Store turns
 * back.
 */
#include "backup/shell/taskprop/gui/PowerPage.h"

#include "common/Language.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Stored values of BatteryMode, in the order of the captions and of m_modes. The letters also end
// the buttons' object names, as in batteryS.
const char *const ModeLetters[] = {"C", "S", "A"};
}

TPowerPage::TPowerPage(QWidget *parent)
    : TTaskPropPage(
        LangStr(QStringLiteral("Power Management"), QStringLiteral("strTaskPropAdvancedPowerManagement")),
        parent)
{
    // Holds the task's own settings as one widget, which is passed to AddDefaultChoice.
    auto *custom = new QWidget(this);
    auto *layout = new QVBoxLayout(custom);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *dontStart =
        Named(new QCheckBox(tr("Don't start the Task if the computer is running on batteries"), custom),
              "dontStartOnBatteries");
    auto *wake = Named(new QCheckBox(tr("Wake the computer to run this Task"), custom), "wakeToRun");
    layout->addWidget(dontStart);
    layout->addWidget(wake);
    auto *group = new QGroupBox(tr("If battery mode begins while the Task runs:"), custom);
    auto *modes = new QVBoxLayout(group);
    const QString captions[] = {tr("Continue as before"), tr("Suspend"), tr("Abort/Stop")};
    for (int i = 0; i < 3; ++i) {
        m_modes[i] = new QRadioButton(captions[i], group);
        m_modes[i]->setObjectName(QStringLiteral("battery%1").arg(QLatin1String(ModeLetters[i])));
        modes->addWidget(m_modes[i]);
    }
    layout->addWidget(group);
    auto *choice = AddDefaultChoice(tr("Use custom Power Management settings for this Task:"), custom);
    Body()->addStretch(1);
    BindDefault(choice, TASK_FIELD(PowerManagementUseDefault));
    BindCheck(dontStart, TASK_FIELD(DontStartOnBatteries));
    BindCheck(wake, TASK_FIELD(WakeToRun));
}

void TPowerPage::Load(const TTask &task)
{
    TTaskPropPage::Load(task);
    // Kept so that Store can return a letter that matches none of the buttons.
    m_loadedMode = task.BatteryMode;
    for (int i = 0; i < 3; ++i)
        m_modes[i]->setChecked(task.BatteryMode == QLatin1String(ModeLetters[i]));
}

void TPowerPage::Store(TTask &task) const
{
    TTaskPropPage::Store(task);
    task.BatteryMode = m_loadedMode; // none chosen: the stored letter stays
    // A ticked button replaces the loaded letter: a task loaded with "C" is stored with "S" once
    // Suspend is chosen.
    for (int i = 0; i < 3; ++i)
        if (m_modes[i]->isChecked())
            task.BatteryMode = QLatin1String(ModeLetters[i]);
}
