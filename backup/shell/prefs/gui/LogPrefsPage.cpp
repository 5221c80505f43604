/*
 * Builds the page for the default log settings: one main check box above an indented block that it
 * turns on and off. The constructor binds the controls to settings, so the base class moves the
 * values in Load and Store. Load also remembers the file name as it came, and Check compares
 * against it to tell an edited name from an untouched one.
 */
#include "backup/shell/prefs/gui/LogPrefsPage.h"

#include "common/Language.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

TLogPrefsPage::TLogPrefsPage(QWidget *parent)
    : TPrefsPage(tr("Log"), "logPage", parent)
{
    Body()->addWidget(Note(tr("Default log settings of Tasks that use the default logging settings.")));
    m_enabled = Named(new QCheckBox(tr("Enable activity logging"), this), "logEnabled");
    Body()->addWidget(m_enabled);
    m_inner = new QWidget(this);
    auto *form = new QFormLayout(m_inner);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setContentsMargins(20, 0, 0, 0);
    m_file = Named(new QLineEdit(m_inner), "logFileName");
    auto *size = Named(new QSpinBox(m_inner), "logMaxSize");
    size->setRange(0, 2000000000);
    size->setSuffix(tr(" KB"));
    // Qt shows this text in place of the number at the minimum of the range, so it belongs to the
    // value 0.
    size->setSpecialValueText(tr("0 (empty the log at each start)"));
    form->addRow(tr("Log file name:"), m_file);
    form->addRow(tr("Maximum size:"), size);
    auto *kinds = new QGridLayout;
    const QString captions[] = {tr("Summary"), tr("Files"),        tr("Skipped files"), tr("Warnings"),
                                tr("Errors"),  tr("FTP commands"), tr("Program output")};
    const char *names[] = {"logSummary", "logFiles", "logSkipping", "logWarnings",
                           "logErrors",  "logFtp",   "logConsole"};
    QCheckBox *boxes[7];
    for (int i = 0; i < 7; ++i) {
        boxes[i] = Named(new QCheckBox(captions[i], m_inner), names[i]);
        // Two columns filled row by row: box 5 lands in row 2, column 1, and box 6 stands alone in
        // row 3.
        kinds->addWidget(boxes[i], i / 2, i % 2);
    }
    form->addRow(tr("Record:"), kinds);
    Body()->addWidget(m_inner);
    Body()->addStretch(1);
    BindCheck(m_enabled, SETTING(LogEnabled));
    BindText(m_file, SETTING(LogFileName));
    BindSpin(size, SETTING(LogMaxSize));
    // The index ties a box to its setting, so this order must match the captions and names arrays
    // above.
    BindCheck(boxes[0], SETTING(LogIncludeSummary));
    BindCheck(boxes[1], SETTING(LogIncludeFiles));
    BindCheck(boxes[2], SETTING(LogIncludeSkipping));
    BindCheck(boxes[3], SETTING(LogIncludeWarnings));
    BindCheck(boxes[4], SETTING(LogIncludeErrors));
    BindCheck(boxes[5], SETTING(LogIncludeFtp));
    BindCheck(boxes[6], SETTING(LogIncludeConsole));
    connect(m_enabled, &QCheckBox::toggled, this, &TLogPrefsPage::ShowState);
}

void TLogPrefsPage::ShowState() { m_inner->setEnabled(m_enabled->isChecked()); }

void TLogPrefsPage::Load(const TSettings &settings)
{
    TPrefsPage::Load(settings);
    // The toggled signal comes only when the state changes, so a load that leaves the box as it
    // was needs this call.
    ShowState();
    m_file->setProperty("loadedText", settings.LogFileName.get());
}

bool TLogPrefsPage::Check(QString *why, QWidget **focus) const
{
    // An enabled log needs a file name; a stored value is accepted as it is.
    const QString name = m_file->text().trimmed();
    // Both sides are trimmed, so adding or removing outer spaces does not count as an edit.
    if (name == m_file->property("loadedText").toString().trimmed())
        return true;
    if (m_enabled->isChecked() && name.isEmpty()) {
        *why = tr("Please enter the name of the log file.");
        *focus = m_file;
        return false;
    }
    return true;
}
