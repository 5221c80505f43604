/*
 * Edits one file filter in a modal dialog that has a stacked page for each kind of filter. The
 * constructor builds the controls, fills them from a private copy of the filter and connects the
 * change signals last. From then on a change in a control runs Refresh, which picks the page,
 * enables the fields in use, checks the file name input and previews the caption. Both that
 * preview and Edit take their values from Result, which lays the controls over the untouched copy.
 * Refresh and Result read controls of all pages, so neither may run before the five Build methods.
 */
#include "backup/shell/taskprop/gui/FilterForm.h"

#include "common/DateTimeUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// The value a date or time control shows is written back only when the user changed it, so
// that confirming an unchanged filter keeps its stored times to the bit.
double DateValue(const QDateEdit *edit, double original)
{
    // Only the day is compared. A stored 5 March 14:30 comes back with its time of day while the
    // control still shows 5 March; moving the control to 6 March gives 6 March 00:00.
    return edit->date() == DateFromDateTime(original) ? original : EncodeDateTime(edit->date(), QTime(0, 0));
}

// Compares hours and minutes only, so stored seconds survive while those two match. A stored
// 10:15:30 is returned unchanged with the control at 10:15; set to 10:16 it becomes 10:16:00.
double TimeValue(const QTimeEdit *edit, double original)
{
    const QTime t = TimeFromDateTime(original);
    const QTime shown = edit->time();
    if (shown.hour() == t.hour() && shown.minute() == t.minute())
        return original;
    return EncodeTime(shown.hour(), shown.minute(), 0);
}

} // namespace

TFilterForm::TFilterForm(const TTaskFilterItem &filter, QWidget *parent)
    : QDialog(parent)
    , m_filter(filter)
{
    setWindowTitle(tr("File Filter Properties"));
    auto *layout = new QVBoxLayout(this);
    auto *typeBox = new QGroupBox(tr("Filter type"), this);
    auto *typeRow = new QHBoxLayout(typeBox);
    // Radio buttons exclude each other among the children of one parent, so each pair in this
    // dialog has its own parent widget and needs no QButtonGroup.
    m_include = new QRadioButton(tr("Include (copy) the matching files"), typeBox);
    m_include->setObjectName(QStringLiteral("include"));
    m_exclude = new QRadioButton(tr("Exclude (skip) the matching files"), typeBox);
    m_exclude->setObjectName(QStringLiteral("exclude"));
    typeRow->addWidget(m_include);
    typeRow->addWidget(m_exclude);
    layout->addWidget(typeBox);

    auto *kindRow = new QFormLayout;

    kindRow->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("kind"));
    // The position in this list is also the TFilterKind value and the page index in m_pages. A new
    // kind has to take the same place in the enum, in this list and among the pages below.
    m_kind->addItems({tr("File name"), tr("Folder name"), tr("Date/time"), tr("Attributes"), tr("Size")});
    kindRow->addRow(tr("Filter by:"), m_kind);
    layout->addLayout(kindRow);

    m_pages = new QStackedWidget(this);
    m_pages->addWidget(BuildFileName());
    m_pages->addWidget(BuildFolder());
    m_pages->addWidget(BuildDateTime());
    m_pages->addWidget(BuildAttributes());
    m_pages->addWidget(BuildSize());
    layout->addWidget(m_pages);

    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("captionPreview"));
    m_caption->setWordWrap(true);
    m_caption->setFrameShape(QFrame::StyledPanel);
    // Room for two text lines plus 8 pixels keeps the layout steady when a longer caption wraps; a
    // font height of 16 gives a minimum of 40.
    m_caption->setMinimumHeight(m_caption->fontMetrics().height() * 2 + 8);
    layout->addWidget(new QLabel(tr("The filter as the list shows it:"), this));
    layout->addWidget(m_caption);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Show the filter.
    (filter.FilterType == fitInclude ? m_include : m_exclude)->setChecked(true);
    // The combo box indexes are cast from enum values, so the items must keep the order of their
    // enums. No change signal is connected yet, so filling the controls runs neither Refresh nor
    // the amount lookup below.
    m_kind->setCurrentIndex(int(filter.FilterKind));
    (filter.fnKind == fnkWildcard ? m_wildcardRadio : m_singleRadio)->setChecked(true);
    m_wildcard->setText(filter.fnWildcard);
    m_single->setText(filter.fnSingleFile);
    (filter.frKind == frkContains ? m_contains : m_emptyFolder)->setChecked(true);
    m_folderText->setText(filter.frContains);
    m_dtKind->setCurrentIndex(int(filter.dtKind));
    m_dtSelector->setCurrentIndex(int(filter.dtSelector));
    const int amounts[] = {filter.dtMonths, filter.dtDays, filter.dtHours, filter.dtMinutes};
    // One spin box serves four units. With the selector on days and dtDays at 7 it shows 7. For a
    // date or time range it shows 1 as a filler, which Result does not store.
    m_dtAmount->setValue(filter.dtSelector <= fidtsMinutes ? amounts[filter.dtSelector] : 1);
    m_dateFrom->setDate(DateFromDateTime(filter.dtDateBetweenStart));
    m_dateTo->setDate(DateFromDateTime(filter.dtDateBetweenEnd));
    m_timeFrom->setTime(TimeFromDateTime(filter.dtTimeBetweenStart));
    m_timeTo->setTime(TimeFromDateTime(filter.dtTimeBetweenEnd));
    const bool attrs[] = {filter.atReadOnly, filter.atArchive,    filter.atHidden,
                          filter.atSystem,   filter.atCompressed, filter.atEncrypted};
    for (int i = 0; i < 6; ++i)
        m_attr[i]->setChecked(attrs[i]);
    m_sizeKind->setCurrentIndex(int(filter.szKind));
    m_sizeValue->setValue(filter.szValue);
    m_sizeMeasure->setCurrentIndex(int(filter.szMeasure));

    for (QRadioButton *r : {m_include, m_exclude, m_wildcardRadio, m_singleRadio, m_contains, m_emptyFolder})
        connect(r, &QRadioButton::toggled, this, &TFilterForm::Refresh);
    for (QComboBox *c : {m_kind, m_dtKind, m_dtSelector, m_sizeKind, m_sizeMeasure})
        connect(c, &QComboBox::currentIndexChanged, this, &TFilterForm::Refresh);
    for (QLineEdit *e : {m_wildcard, m_single, m_folderText})
        connect(e, &QLineEdit::textChanged, this, &TFilterForm::Refresh);
    for (QSpinBox *s : {m_dtAmount, m_sizeValue})
        connect(s, &QSpinBox::valueChanged, this, &TFilterForm::Refresh);
    for (QDateEdit *d : {m_dateFrom, m_dateTo})
        connect(d, &QDateEdit::dateChanged, this, &TFilterForm::Refresh);
    for (QTimeEdit *t : {m_timeFrom, m_timeTo})
        connect(t, &QTimeEdit::timeChanged, this, &TFilterForm::Refresh);
    for (QCheckBox *c : m_attr)
        connect(c, &QCheckBox::toggled, this, &TFilterForm::Refresh);
    // A new unit loads the amount that m_filter holds for it. This slot runs after the Refresh
    // connected to the same signal above, but setValue raises valueChanged when the number
    // differs, so the caption is refreshed again with the right amount.
    connect(m_dtSelector, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i <= fidtsMinutes) {
            const int amounts[] = {m_filter.dtMonths, m_filter.dtDays, m_filter.dtHours, m_filter.dtMinutes};
            m_dtAmount->setValue(amounts[i]);
        }
    });
    // Filling the controls did not reach Refresh, so this call brings the page, the enabled
    // states, the Ok button and the caption in line with the filter.
    Refresh();
}

QWidget *TFilterForm::BuildFileName()
{
    auto *page = new QWidget(this);
    auto *grid = new QGridLayout(page);
    m_wildcardRadio = new QRadioButton(tr("Files matching the wildcard:"), page);
    m_wildcard = new QLineEdit(page);
    m_wildcard->setObjectName(QStringLiteral("wildcard"));
    m_wildcard->setToolTip(
        tr("Several masks are separated by \";\" or blanks; quote a mask that holds a blank."));
    m_wildcardProblem = new QLabel(page);
    m_wildcardProblem->setObjectName(QStringLiteral("wildcardProblem"));
    QPalette pal = m_wildcardProblem->palette();
    pal.setColor(QPalette::WindowText, QColor(180, 0, 0));
    m_wildcardProblem->setPalette(pal);
    m_wildcardProblem->setWordWrap(true);
    m_singleRadio = new QRadioButton(tr("The single file:"), page);
    m_single = new QLineEdit(page);
    m_single->setObjectName(QStringLiteral("singleFile"));
    grid->addWidget(m_wildcardRadio, 0, 0);
    grid->addWidget(m_wildcard, 0, 1);
    grid->addWidget(m_wildcardProblem, 1, 1);
    grid->addWidget(m_singleRadio, 2, 0);
    grid->addWidget(m_single, 2, 1);
    grid->setRowStretch(3, 1);
    return page;
}

QWidget *TFilterForm::BuildFolder()
{
    auto *page = new QWidget(this);
    auto *grid = new QGridLayout(page);
    m_contains = new QRadioButton(tr("Folders whose path contains:"), page);
    m_folderText = new QLineEdit(page);
    m_folderText->setObjectName(QStringLiteral("folderContains"));
    m_emptyFolder = new QRadioButton(tr("Empty folders"), page);
    grid->addWidget(m_contains, 0, 0);
    grid->addWidget(m_folderText, 0, 1);
    grid->addWidget(m_emptyFolder, 1, 0, 1, 2);
    grid->setRowStretch(2, 1);
    return page;
}

QWidget *TFilterForm::BuildDateTime()
{
    auto *page = new QWidget(this);
    auto *form = new QFormLayout(page);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    m_dtKind = new QComboBox(page);
    m_dtKind->addItems({tr("Modified"), tr("Created"), tr("Last accessed")});
    m_dtSelector = new QComboBox(page);
    m_dtSelector->setObjectName(QStringLiteral("dtSelector"));
    // The first four entries take an amount and must stay in front: they are recognised by an
    // index up to fidtsMinutes, which also picks the field from arrays of months, days, hours and
    // minutes.
    m_dtSelector->addItems({tr("within the last months"), tr("within the last days"),
                            tr("within the last hours"), tr("within the last minutes"),
                            tr("between the dates"), tr("between the times of day")});
    m_dtAmount = new QSpinBox(page);
    m_dtAmount->setRange(0, 99999);
    m_dateFrom = new QDateEdit(page);
    m_dateTo = new QDateEdit(page);
    m_timeFrom = new QTimeEdit(page);
    m_timeTo = new QTimeEdit(page);
    for (QDateEdit *d : {m_dateFrom, m_dateTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(ShortDateFormat());
    }
    auto *dates = new QHBoxLayout;
    dates->addWidget(m_dateFrom);
    dates->addWidget(new QLabel(tr("and"), page));
    dates->addWidget(m_dateTo);
    auto *times = new QHBoxLayout;
    times->addWidget(m_timeFrom);
    times->addWidget(new QLabel(tr("and"), page));
    times->addWidget(m_timeTo);
    form->addRow(tr("Files:"), m_dtKind);
    form->addRow(tr("Condition:"), m_dtSelector);
    form->addRow(tr("Amount:"), m_dtAmount);
    form->addRow(tr("Dates:"), dates);
    form->addRow(tr("Times:"), times);
    return page;
}

QWidget *TFilterForm::BuildAttributes()
{
    auto *page = new QWidget(this);
    auto *grid = new QGridLayout(page);
    // The constructor and Result pair m_attr with the filter's fields by index in this same order,
    // so a change here alone would tie a label to the wrong attribute. Two columns are filled row
    // by row: index 3, System, lands in row 2, column 1.
    const QString names[] = {tr("Read-only"), tr("Archive"),    tr("Hidden"),
                             tr("System"),    tr("Compressed"), tr("Encrypted")};
    grid->addWidget(new QLabel(tr("Files with any of these attributes:"), page), 0, 0, 1, 2);
    for (int i = 0; i < 6; ++i) {
        m_attr[i] = new QCheckBox(names[i], page);
        grid->addWidget(m_attr[i], 1 + i / 2, i % 2);
    }
    grid->setRowStretch(4, 1);
    return page;
}

QWidget *TFilterForm::BuildSize()
{
    auto *page = new QWidget(this);
    auto *row = new QHBoxLayout(page);
    m_sizeKind = new QComboBox(page);
    m_sizeKind->addItems({tr("less than"), tr("equal to"), tr("greater than")});
    m_sizeValue = new QSpinBox(page);
    m_sizeValue->setObjectName(QStringLiteral("sizeValue"));
    // The upper limit is the largest signed 32-bit int, the most a QSpinBox can hold. Larger sizes
    // are entered in KB or MB.
    m_sizeValue->setRange(0, 2147483647);
    m_sizeMeasure = new QComboBox(page);
    m_sizeMeasure->addItems({tr("bytes"), tr("KB"), tr("MB")});
    row->addWidget(new QLabel(tr("Files of a size"), page));
    row->addWidget(m_sizeKind);
    row->addWidget(m_sizeValue, 1);
    row->addWidget(m_sizeMeasure);
    return page;
}

TTaskFilterItem TFilterForm::Result() const
{
    // Starts from the stored filter so that values without a control here, such as Enabled, and
    // the amounts of the units not selected pass through unchanged.
    TTaskFilterItem f = m_filter;
    f.FilterType = m_include->isChecked() ? fitInclude : fitExclude;
    f.FilterKind = TFilterKind(m_kind->currentIndex());
    // Inputs of the choice not selected are stored as well, so a single file name typed before
    // switching to the wildcard is kept.
    f.fnKind = m_wildcardRadio->isChecked() ? fnkWildcard : fnkSingleFile;
    f.fnWildcard = m_wildcard->text();
    f.fnSingleFile = m_single->text();
    f.frKind = m_contains->isChecked() ? frkContains : frkEmpty;
    f.frContains = m_folderText->text();
    f.dtKind = TFilterDateTimeKind(m_dtKind->currentIndex());
    f.dtSelector = TFilterDateTimeSelector(m_dtSelector->currentIndex());
    int32_t *amounts[] = {&f.dtMonths, &f.dtDays, &f.dtHours, &f.dtMinutes};
    // Only the selected unit is written: index 1 with an amount of 7 sets dtDays to 7 and leaves
    // months, hours and minutes alone.
    if (f.dtSelector <= fidtsMinutes)
        *amounts[f.dtSelector] = m_dtAmount->value();
    f.dtDateBetweenStart = DateValue(m_dateFrom, m_filter.dtDateBetweenStart);
    f.dtDateBetweenEnd = DateValue(m_dateTo, m_filter.dtDateBetweenEnd);
    f.dtTimeBetweenStart = TimeValue(m_timeFrom, m_filter.dtTimeBetweenStart);
    f.dtTimeBetweenEnd = TimeValue(m_timeTo, m_filter.dtTimeBetweenEnd);
    bool *attrs[] = {&f.atReadOnly, &f.atArchive, &f.atHidden, &f.atSystem, &f.atCompressed, &f.atEncrypted};
    for (int i = 0; i < 6; ++i)
        *attrs[i] = m_attr[i]->isChecked();
    f.szKind = TFilterSizeKind(m_sizeKind->currentIndex());
    f.szValue = m_sizeValue->value();
    f.szMeasure = TFilterSizeMeasure(m_sizeMeasure->currentIndex());
    return f;
}

// The label holds whatever message Refresh set last, so this also returns the text for a missing
// single file name.
QString TFilterForm::WildcardProblem() const { return m_wildcardProblem->text(); }

void TFilterForm::Refresh()
{
    m_pages->setCurrentIndex(m_kind->currentIndex());
    m_wildcard->setEnabled(m_wildcardRadio->isChecked());
    m_single->setEnabled(m_singleRadio->isChecked());
    m_folderText->setEnabled(m_contains->isChecked());
    const int sel = m_dtSelector->currentIndex();
    // The selector decides which of the three input groups can be edited; the values of the other
    // two stay in their controls.
    m_dtAmount->setEnabled(sel <= fidtsMinutes);
    m_dateFrom->setEnabled(sel == fidtsDateBetween);
    m_dateTo->setEnabled(sel == fidtsDateBetween);
    m_timeFrom->setEnabled(sel == fidtsTimeBetween);
    m_timeTo->setEnabled(sel == fidtsTimeBetween);

    QString problem;
    // The checks apply to the file name kind only. With the kind on Size, an empty mask on the
    // hidden page does not block Ok. Blank text is caught first; for other text ValidateWildcard
    // supplies the message, and an empty result means there is no problem.
    const bool byWildcard = m_kind->currentIndex() == fikFileName && m_wildcardRadio->isChecked();
    if (byWildcard)
        problem = m_wildcard->text().trimmed().isEmpty()
                      ? tr("Type at least one mask, for example *.*")
                      : TTaskFilterItem::ValidateWildcard(m_wildcard->text());
    else if (m_kind->currentIndex() == fikFileName && m_single->text().trimmed().isEmpty())
        problem = tr("Type the name of the file.");
    m_wildcardProblem->setText(problem);
    m_wildcardProblem->setVisible(!problem.isEmpty());
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
    m_caption->setText(Result().Caption());
}

// Blocks in exec() and leaves the filter untouched unless the dialog was accepted. Events are
// processed meanwhile, so the referenced filter must stay in place; TFiltersPage::Modify passes an
// element of the task's own list.
bool TFilterForm::Edit(QWidget *parent, TTaskFilterItem &filter)
{
    TFilterForm form(filter, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    filter = form.Result();
    return true;
}
