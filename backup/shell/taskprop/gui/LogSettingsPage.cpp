/*
 * Builds the logging options of a task in two nested blocks and binds each control to its task
 * field. The outer block is handed to the default-or-custom choice; the inner one, with file name,
 * size and kinds of entries, depends on the box that enables logging. ApplyState brings both
 * levels up to date.
 */
#include "backup/shell/taskprop/gui/LogSettingsPage.h"

#include "common/Language.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QVBoxLayout>

TLogSettingsPage::TLogSettingsPage(QWidget *parent)
    : TTaskPropPage(LangStr(QStringLiteral("Log Settings"), QStringLiteral("strTaskPropAdvancedLogSettings")),
                    parent)
{
    auto *custom = new QWidget(this);
    auto *layout = new QVBoxLayout(custom);
    layout->setContentsMargins(0, 0, 0, 0);
    m_enabled = Named(new QCheckBox(tr("Enable activity logging"), custom), "logEnabled");
    layout->addWidget(m_enabled);
    m_inner = Named(new QWidget(custom), "logInner");
    auto *form = new QFormLayout(m_inner);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setContentsMargins(20, 0, 0, 0);
    auto *file = Named(new QLineEdit(m_inner), "logFile");
    auto *size = Named(new QSpinBox(m_inner), "logMaxSize");
    size->setRange(0, 2000000);
    size->setSuffix(tr(" KB"));
    // A spin box shows this text in place of its minimum, so a size of 0 KB reads "no limit".
    size->setSpecialValueText(tr("no limit"));
    form->addRow(tr("Log file name:"), file);
    form->addRow(tr("Maximum size:"), size);
    auto *kinds = new QGridLayout;
    // The position in this array ties a caption to its task field: boxes[i] is bound by index
    // further down. Reordering the captions alone would make a tick change another setting.
    const QString captions[] = {tr("Summary"), tr("Files"),        tr("Skipped files"), tr("Warnings"),
                                tr("Errors"),  tr("FTP commands"), tr("Program output")};
    QCheckBox *boxes[7];
    for (int i = 0; i < 7; ++i) {
        boxes[i] = new QCheckBox(captions[i], m_inner);
        // Two columns, filled row by row: index 5 (FTP commands) lands in row 2, column 1, and
        // index 6 (Program output) alone in row 3, column 0.
        kinds->addWidget(boxes[i], i / 2, i % 2);
    }
    form->addRow(tr("Record:"), kinds);
    layout->addWidget(m_inner);
    m_choice = AddDefaultChoice(tr("Use custom logging settings for this Task:"), custom);
    Body()->addStretch(1);
    BindDefault(m_choice, TASK_FIELD(LogUseDefault));
    BindCheck(m_enabled, TASK_FIELD(LogEnabled));
    BindText(file, TASK_FIELD(LogFileName));
    BindSpin(size, TASK_FIELD(LogMaxSize));
    BindCheck(boxes[0], TASK_FIELD(LogIncludeSummary));
    BindCheck(boxes[1], TASK_FIELD(LogIncludeFiles));
    BindCheck(boxes[2], TASK_FIELD(LogIncludeSkipping));
    BindCheck(boxes[3], TASK_FIELD(LogIncludeWarnings));
    BindCheck(boxes[4], TASK_FIELD(LogIncludeErrors));
    BindCheck(boxes[5], TASK_FIELD(LogIncludeFtp));
    BindCheck(boxes[6], TASK_FIELD(LogIncludeConsole));
    Governs(m_enabled);
}

void TLogSettingsPage::ApplyState(const TPropState &)
{
    // The choice is applied first, then the inner block. As m_inner lies inside the widget given
    // to the choice, Qt keeps it disabled while that widget is, even if logging is ticked.
    m_choice->ApplyState();
    m_inner->setEnabled(m_enabled->isChecked());
}
