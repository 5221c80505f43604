/*
 * Edits how a task reacts to failures and shows whether its error flag is set. The limits and the
 * automatic reset are bound to task fields and travel with Load and Store of the base page. The
 * status panel works differently: it reads the task given to the constructor, and Reset Now
 * changes that same task at once. ShowStatus redraws the panel after either event, and
 * StateChanged then tells listeners about a reset.
 */
#include "backup/shell/taskprop/gui/ErrorHandlingPage.h"

#include "common/DateTimeUtils.h"
#include "common/Language.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

// Keeps a reference to the task and not a copy, so the task must outlive the page.
TErrorHandlingPage::TErrorHandlingPage(TTask &task, QWidget *parent)
    : TTaskPropPage(LangStr(QStringLiteral("Error Handling"), QStringLiteral("strTaskPropErrorHandling")),
                    parent)
    , m_task(task)
{
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    // Each box gets its range before any value is loaded, since a spin box cuts values to its
    // limits; 0 is the lowest entry.
    auto spin = [this](int max, const char *name) {
        auto *s = Named(new QSpinBox(this), name);
        s->setRange(0, max);
        return s;
    };
    QSpinBox *retries = spin(99999, "maxRetries");
    QSpinBox *pause = spin(99999, "pauseBeforeRetry");
    QSpinBox *stop = spin(99999, "maxErrors");
    form->addRow(tr("Number of retries of a failing operation:"), retries);
    form->addRow(tr("Pause between retries (seconds):"), pause);
    form->addRow(tr("Stop the Task after this number of errors:"), stop);
    Body()->addLayout(form);
    BindSpin(retries, TASK_FIELD(MaxNumberOfRetries));
    BindSpin(pause, TASK_FIELD(PauseBeforeRetry));
    BindSpin(stop, TASK_FIELD(MaxNumberBeforeStop));

    m_autoReset = Named(new QCheckBox(tr("Auto-reset error flag"), this), "autoReset");
    Body()->addWidget(m_autoReset);
    auto *row = new QHBoxLayout;
    row->addSpacing(20);
    m_afterLabel = new QLabel(tr("Reset error flag after"), this);
    m_resetValue = spin(99999, "autoResetValue");
    m_resetUnit = Named(new QComboBox(this), "autoResetUnit");
    // The position is what gets bound to the task, from 0 for seconds to 3 for days: a value of 2
    // with index 1 means two minutes. Reordering the captions would change the meaning of stored
    // tasks.
    m_resetUnit->addItems({tr("Second(s)"), tr("Minute(s)"), tr("Hour(s)"), tr("Day(s)")});
    row->addWidget(m_afterLabel);
    row->addWidget(m_resetValue);
    row->addWidget(m_resetUnit);
    row->addStretch(1);
    Body()->addLayout(row);
    BindCheck(m_autoReset, TASK_FIELD(FlagAutoReset));
    BindSpin(m_resetValue, TASK_FIELD(FlagAutoResetValue));
    BindIndex(m_resetUnit, TASK_FIELD(FlagAutoResetUnit));
    Governs(m_autoReset);

    Body()->addSpacing(12);
    Body()->addWidget(new QLabel(tr("Current error state of the Task:"), this));
    auto *statusRow = new QHBoxLayout;
    m_status = Named(new QLabel(this), "errorStatus");
    // Without this the label would not paint its Window colour, and the red of the error state
    // would not appear.
    m_status->setAutoFillBackground(true);
    m_status->setFrameShape(QFrame::StyledPanel);
    m_status->setMargin(6);
    m_resetNow = Named(new QPushButton(tr("Reset Now"), this), "resetNow");
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_resetNow);
    Body()->addLayout(statusRow);
    Body()->addStretch(1);
    connect(m_resetNow, &QPushButton::clicked, this, [this] {
        m_task.ErrorFlag = false; // run-time state: Cancel does not bring it back
        ShowStatus();
        emit StateChanged();
    });
}

void TErrorHandlingPage::Load(const TTask &task)
{
    // The base class fills the bound widgets; the status has no binding and is drawn separately
    // from m_task.
    TTaskPropPage::Load(task);
    ShowStatus();
}

void TErrorHandlingPage::ShowStatus()
{
    // Starts from the page's own palette each time, so the branch without an error returns the
    // label to normal colours without resetting them.
    QPalette pal = palette();
    if (m_task.ErrorFlag) {
        // The time is put in place of the marker after translation, so a translated text may have
        // it at any position.
        m_status->setText(
            LangStr(QStringLiteral("ERROR! %s."), QStringLiteral("strTaskPropErrorHandlingErrorMsg"))
                .replace(QLatin1String("%s"), FormatShortDateLongTime(m_task.ErrorFlagTime)));
        pal.setColor(QPalette::Window, QColor(220, 40, 40));
        pal.setColor(QPalette::WindowText, Qt::white);
    } else {
        m_status->setText(
            LangStr(QStringLiteral("No error"), QStringLiteral("strTaskPropErrorHandlingNoErrorMsg")));
    }
    m_status->setPalette(pal);
    // The button is usable only while there is a flag to clear, so it greys itself after a reset.
    m_resetNow->setEnabled(m_task.ErrorFlag);
}

// Reads the check box and ignores the passed state, because the reset delay depends on nothing
// outside this page.
void TErrorHandlingPage::ApplyState(const TPropState &)
{
    m_afterLabel->setEnabled(m_autoReset->isChecked());
    m_resetValue->setEnabled(m_autoReset->isChecked());
    m_resetUnit->setEnabled(m_autoReset->isChecked());
}
