/*
 * Builds a page of seven priority buttons under the choice between program-wide and own settings;
 * the constructor does all the work, and its bindings tie the choice and the button list to two
 * fields of the task.
 */
#include "backup/shell/taskprop/gui/CpuPage.h"

#include "common/Language.h"

#include <QRadioButton>
#include <QVBoxLayout>

TCpuPage::TCpuPage(QWidget *parent)
    : TTaskPropPage(
        LangStr(QStringLiteral("CPU Performance"), QStringLiteral("strTaskPropAdvancedCPUPerformance")),
        parent)
{
    auto *custom = new QWidget(this);
    auto *layout = new QVBoxLayout(custom);
    layout->setContentsMargins(0, 0, 0, 0);
    // Shown from the highest priority down; the enumeration counts from idle up.
    const QString captions[] = {tr("Realtime"),     tr("High"), tr("Above Normal"),      tr("Normal"),
                                tr("Below Normal"), tr("Low"),  tr("Idle (recommended)")};
    QList<QAbstractButton *> radios(7, nullptr);
    for (int shown = 0; shown < 7; ++shown) {
        auto *r = new QRadioButton(captions[shown], custom);
        r->setObjectName(QStringLiteral("cpu%1").arg(shown));
        layout->addWidget(r);
        // The list runs opposite to the screen: shown 0 (Realtime) goes to place 6 and shown 6
        // (Idle) to place 0. Object names follow the screen, so cpu0 is Realtime.
        radios[6 - shown] = r; // cpRealtime = 6 ... cpIdle = 0
    }
    auto *choice = AddDefaultChoice(tr("Use custom CPU Performance settings for this Task:"), custom);
    Body()->addStretch(1);
    BindDefault(choice, TASK_FIELD(PerformanceUseDefault));
    BindRadios(radios, TASK_FIELD(CpuPerformance));
}
