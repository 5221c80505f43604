/*
 * Edits a task's transfer limit as a switch, a number and a unit. The bindings made in the
 * constructor tie the controls to the task's fields, so the page has no Load or Store of its own.
 * ApplyState derives what is enabled.
 */
#include "backup/shell/taskprop/gui/BandwidthPage.h"

#include "common/Language.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TBandwidthPage::TBandwidthPage(QWidget *parent)
    : TTaskPropPage(
        LangStr(QStringLiteral("Limit Bandwith"), QStringLiteral("strTaskPropAdvancedLimitBandwith")), parent)
{
    auto *custom = new QWidget(this);
    auto *layout = new QVBoxLayout(custom);
    layout->setContentsMargins(0, 0, 0, 0);
    m_use = Named(new QCheckBox(tr("Limit maximum data transfer speed"), custom), "bandwidthUse");
    layout->addWidget(m_use);
    auto *row = new QHBoxLayout;
    row->addSpacing(20);
    row->addWidget(new QLabel(tr("Transfer no more than"), custom));
    m_value = Named(new QSpinBox(custom), "bandwidthValue");
    // The spin box clamps to this range, so a limit of 0 cannot be entered; no limit is expressed
    // by clearing the check box.
    m_value->setRange(1, 999999);
    m_unit = Named(new QComboBox(custom), "bandwidthUnit");
    // The row index is what gets bound to BandwidthMeasureKind, so the order of the units matters.
    m_unit->addItems({tr("KBits"), tr("MBits")});
    row->addWidget(m_value);
    row->addWidget(m_unit);
    row->addWidget(new QLabel(tr("per second"), custom));
    row->addStretch(1);
    layout->addLayout(row);
    m_choice = AddDefaultChoice(tr("Use custom data transfer limit settings for this Task:"), custom);
    Body()->addStretch(1);
    BindDefault(m_choice, TASK_FIELD(BandwidthUseDefault));
    BindCheck(m_use, TASK_FIELD(BandwidthUse));
    BindSpin(m_value, TASK_FIELD(BandwidthValue));
    BindIndex(m_unit, TASK_FIELD(BandwidthMeasureKind));
    Governs(m_use);
}

void TBandwidthPage::ApplyState(const TPropState &)
{
    // Qt keeps children of a disabled widget disabled, whatever the calls below set.
    m_choice->ApplyState();
    m_value->setEnabled(m_use->isChecked());
    m_unit->setEnabled(m_use->isChecked());
}
