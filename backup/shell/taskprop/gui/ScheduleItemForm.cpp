/*
 * Edits one schedule entry and previews its next runs. The constructor builds one stacked page per
 * schedule kind, fills the controls from the entry and only then connects their signals to
 * Refresh. Refresh adjusts the visible and enabled controls and computes the preview from Result,
 * the same function that supplies the entry after OK. The original entry stays in m_item, so
 * values the user did not touch can be returned unchanged. Combo box positions are cast straight
 * to and from the schedule enums, so the order of their items matters.
 */
#include "backup/shell/taskprop/gui/ScheduleItemForm.h"

#include "backup/shell/taskprop/TaskPropRules.h"
#include "common/DateTimeUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// A time of day is written back only when its shown minutes changed (keeps stored bits).
double TimeValue(const QTimeEdit *edit, double original)
{
    // A stored 08:30:45 is shown as 08:30. Left alone, it is returned with its seconds; changed to
    // 09:00, it becomes 09:00:00. Setting another time and then the old one again also counts as
    // unchanged.
    const QTime t = TimeFromDateTime(original);
    if (edit->time().hour() == t.hour() && edit->time().minute() == t.minute())
        return original;
    return EncodeTime(edit->time().hour(), edit->time().minute(), 0);
}

} // namespace

QString TScheduleItemForm::RunText(double when)
{
    // Date and time follow the user's locale, with a long date and a short time.
    const QLocale locale;
    return locale.toString(QDateTimeFromDateTime(when), locale.dateFormat(QLocale::LongFormat)
                                                            + QLatin1Char(' ')
                                                            + locale.timeFormat(QLocale::ShortFormat));
}

namespace {

QStringList DayNames()
{
    QStringList names;
    // Qt counts weekdays from Monday as 1 to Sunday as 7, so index 0 of the result is Monday.
    for (int d = 1; d <= 7; ++d)
        names << QLocale().dayName(d, QLocale::ShortFormat);
    return names;
}

} // namespace

// The order of the steps matters: the pages must exist before values are put into them, and the
// signals are connected last so that filling the controls does not run Refresh again and again.
TScheduleItemForm::TScheduleItemForm(const TTaskScheduleItem &item, double lastRun, QWidget *parent)
    : QDialog(parent)
    , m_item(item)
    , m_lastRun(lastRun)
{
    setWindowTitle(tr("Schedule Properties"));
    auto *layout = new QVBoxLayout(this);
    m_enabled = new QCheckBox(tr("Enabled"), this);
    m_enabled->setObjectName(QStringLiteral("enabled"));
    layout->addWidget(m_enabled);
    auto *kindRow = new QFormLayout;
    kindRow->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("kind"));
    // The position of an entry is its TScheduleKind value and also the index of its page in
    // m_pages. All three orders must change together.
    m_kind->addItems({tr("Every few minutes"), tr("Hourly"), tr("Daily"), tr("Weekly"), tr("Monthly"),
                      tr("At system startup"), tr("At program startup"), tr("At system shutdown"),
                      tr("Once")});
    kindRow->addRow(tr("Run the Task:"), m_kind);
    layout->addLayout(kindRow);

    m_pages = new QStackedWidget(this);
    // Pages are added in the order of the kinds in m_kind. The Build functions set the member
    // pointers passed to them, which the code below relies on.
    m_pages->addWidget(BuildEvery(&m_minutes, tr("minute(s)")));
    m_pages->addWidget(BuildEvery(&m_hours, tr("hour(s)")));
    QStringList dayCounts, weekCounts;
    // The stored value is the list position, one less than the number shown: "3 days" is position
    // 2.
    for (int i = 1; i <= 14; ++i)
        dayCounts << (i == 1 ? tr("day") : tr("%1 days").arg(i));
    for (int i = 1; i <= 10; ++i)
        weekCounts << (i == 1 ? tr("week") : tr("%1 weeks").arg(i));
    m_pages->addWidget(BuildDays(&m_dailyEvery, m_dailyDays, tr("Every"), dayCounts));
    m_pages->addWidget(BuildDays(&m_weeklyEvery, m_weeklyDays, tr("Every"), weekCounts));
    m_pages->addWidget(BuildMonthly());
    m_pages->addWidget(BuildWait(&m_sysWait, &m_sysSecs, tr("Wait after the system has started:")));
    m_pages->addWidget(BuildWait(&m_progWait, &m_progSecs, tr("Wait after the program has started:")));
    m_pages->addWidget(BuildWait(&m_shutdownLimit, &m_shutdownSecs, tr("Limit the run at shutdown to:")));
    m_pages->addWidget(BuildOnce());
    layout->addWidget(m_pages);

    // Start-time rows: one per kind page that has one.
    auto *dailyPage = m_pages->widget(skDaily);
    dailyPage->layout()->addWidget(StartTimeRow(&m_dailyUse, &m_dailyTime, dailyPage));
    auto *weeklyPage = m_pages->widget(skWeekly);
    weeklyPage->layout()->addWidget(StartTimeRow(&m_weeklyUse, &m_weeklyTime, weeklyPage));
    auto *monthlyPage = m_pages->widget(skMonthly);
    monthlyPage->layout()->addWidget(StartTimeRow(&m_monthlyUse, &m_monthlyTime, monthlyPage));
    auto *oncePage = m_pages->widget(skOnce);
    oncePage->layout()->addWidget(StartTimeRow(&m_onceUse, &m_onceTime, oncePage));

    layout->addWidget(new QLabel(tr("Next run times:"), this));
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setFrameShape(QFrame::StyledPanel);
    m_preview->setMargin(4);
    // Room for the five runs that Refresh asks for, plus 12 pixels, so the dialog does not jump
    // when fewer lines are shown.
    m_preview->setMinimumHeight(m_preview->fontMetrics().lineSpacing() * 5 + 12);
    m_preview->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(m_preview);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Show the item.
    m_enabled->setChecked(item.Enabled);
    m_kind->setCurrentIndex(int(item.Kind));
    // Spin boxes clamp to their range: an interval stored as 0 appears as 1, and Result then
    // returns 1.
    m_minutes->setValue(item.MinutellyValue);
    m_hours->setValue(item.HourlyValue);
    m_dailyEvery->setCurrentIndex(int(item.DailyEveryNumDays));
    m_weeklyEvery->setCurrentIndex(int(item.WeeklyEveryNumWeek));
    // The same index is used for the check box and for the day in the entry; 0 is the box labelled
    // Monday.
    for (int d = 0; d < 7; ++d) {
        m_dailyDays[d]->setChecked(item.DailyDay(d));
        m_weeklyDays[d]->setChecked(item.WeeklyDay(d));
    }
    for (int m = 0; m < 12; ++m)
        m_months[m]->setChecked(item.MonthlyMonth(m));
    m_dailyUse->setChecked(item.DailyUseStartTime);
    m_dailyTime->setTime(TimeFromDateTime(item.DailyStartTime));
    m_weeklyUse->setChecked(item.WeeklyUseStartTime);
    m_weeklyTime->setTime(TimeFromDateTime(item.WeeklyStartTime));
    m_monthlyUse->setChecked(item.MonthlyUseStartTime);
    m_monthlyTime->setTime(TimeFromDateTime(item.MonthlyStartTime));
    m_onceUse->setChecked(item.OnceUseStartTime);
    m_onceTime->setTime(TimeFromDateTime(item.OnceStartTime));
    m_monthlyKind->setCurrentIndex(int(item.MonthlyKind));
    m_monthDay->setCurrentIndex(int(item.MonthlyEveryNumDay));
    m_whichWeek->setCurrentIndex(int(item.MonthlyWhichDayType));
    m_whichDay->setCurrentIndex(int(item.MonthlyWhichDayWeek));
    m_sysWait->setChecked(item.AtSystemStartupWait);
    m_sysSecs->setValue(item.AtSystemStartupWaitSecValue);
    m_progWait->setChecked(item.AtProgramStartupWait);
    m_progSecs->setValue(item.AtProgramStartupWaitSecValue);
    m_shutdownLimit->setChecked(item.SystemShutdownLimitExecTime);
    m_shutdownSecs->setValue(item.SystemShutdownMaxSec);
    m_onceDate->setDate(DateFromDateTime(item.OnceRunDate));

    // findChildren searches all levels, so the controls on the hidden pages are connected as well.
    // A control added to the form later in this constructor would be missed.
    for (QCheckBox *c : findChildren<QCheckBox *>())
        connect(c, &QCheckBox::toggled, this, &TScheduleItemForm::Refresh);
    for (QComboBox *c : findChildren<QComboBox *>())
        connect(c, &QComboBox::currentIndexChanged, this, &TScheduleItemForm::Refresh);
    for (QSpinBox *s : findChildren<QSpinBox *>())
        connect(s, &QSpinBox::valueChanged, this, &TScheduleItemForm::Refresh);
    for (QTimeEdit *t : findChildren<QTimeEdit *>())
        connect(t, &QTimeEdit::timeChanged, this, &TScheduleItemForm::Refresh);
    // Connected by itself, since a QDateEdit is not a QTimeEdit and the search above does not find
    // it.
    connect(m_onceDate, &QDateEdit::dateChanged, this, &TScheduleItemForm::Refresh);
    // No signal has reached Refresh so far, so the first page, the enabled states and the preview
    // are set up by this call.
    Refresh();
}

// Creates the page and stores its spin box in the caller's pointer. The page's widgets are owned
// through their Qt parents. An interval of 0 cannot be entered.
QWidget *TScheduleItemForm::BuildEvery(QSpinBox **spin, const QString &unit)
{
    auto *page = new QWidget(this);
    auto *row = new QHBoxLayout(page);
    *spin = new QSpinBox(page);
    (*spin)->setRange(1, 99999);
    row->addWidget(new QLabel(tr("Every"), page));
    row->addWidget(*spin);
    row->addWidget(new QLabel(unit, page));
    row->addStretch(1);
    return page;
}

// Shared by the daily and weekly pages. The array behind days must have room for seven pointers,
// all of which are set here.
QWidget *TScheduleItemForm::BuildDays(QComboBox **every, QCheckBox **days, const QString &everyCaption,
                                      const QStringList &counts)
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *row = new QHBoxLayout;
    *every = new QComboBox(page);
    (*every)->addItems(counts);
    row->addWidget(new QLabel(everyCaption, page));
    row->addWidget(*every);
    row->addStretch(1);
    layout->addLayout(row);
    auto *dayRow = new QHBoxLayout;
    const QStringList names = DayNames();
    for (int d = 0; d < 7; ++d) {
        days[d] = new QCheckBox(names[d], page);
        dayRow->addWidget(days[d]);
    }
    dayRow->addStretch(1);
    layout->addLayout(dayRow);
    return page;
}

QWidget *TScheduleItemForm::BuildMonthly()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *row = new QHBoxLayout;
    m_monthlyKind = new QComboBox(page);
    // Refresh compares this position with mkEveryDay to decide which of the boxes beside it are
    // shown.
    m_monthlyKind->addItems({tr("On day"), tr("On the")});
    m_monthDay = new QComboBox(page);
    // Position 0 stands for day 1, so the 31st is stored as 30.
    for (int d = 1; d <= 31; ++d)
        m_monthDay->addItem(QString::number(d));
    m_whichWeek = new QComboBox(page);
    m_whichWeek->addItems({tr("first"), tr("second"), tr("third"), tr("fourth"), tr("last")});
    m_whichDay = new QComboBox(page);
    // Monday comes first here too, at position 0.
    for (int d = 1; d <= 7; ++d)
        m_whichDay->addItem(QLocale().dayName(d));
    row->addWidget(m_monthlyKind);
    row->addWidget(m_monthDay);
    row->addWidget(m_whichWeek);
    row->addWidget(m_whichDay);
    row->addStretch(1);
    layout->addLayout(row);
    auto *grid = new QGridLayout;
    for (int m = 0; m < 12; ++m) {
        m_months[m] = new QCheckBox(QLocale().monthName(m + 1, QLocale::ShortFormat), page);
        // Two rows of six months: August, with m = 7, lands in row 1, column 1.
        grid->addWidget(m_months[m], m / 6, m % 6);
    }
    layout->addLayout(grid);
    return page;
}

// Shared by the two startup waits and the shutdown limit. Unlike the intervals, the number of
// seconds may be 0.
QWidget *TScheduleItemForm::BuildWait(QCheckBox **check, QSpinBox **spin, const QString &caption)
{
    auto *page = new QWidget(this);
    auto *row = new QHBoxLayout(page);
    *check = new QCheckBox(caption, page);
    *spin = new QSpinBox(page);
    (*spin)->setRange(0, 99999);
    row->addWidget(*check);
    row->addWidget(*spin);
    row->addWidget(new QLabel(tr("seconds"), page));
    row->addStretch(1);
    return page;
}

// Offers only the date; the constructor adds the time of day as a separate row.
QWidget *TScheduleItemForm::BuildOnce()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *row = new QHBoxLayout;
    m_onceDate = new QDateEdit(page);
    m_onceDate->setCalendarPopup(true);
    m_onceDate->setDisplayFormat(ShortDateFormat());
    row->addWidget(new QLabel(tr("On"), page));
    row->addWidget(m_onceDate);
    row->addStretch(1);
    layout->addLayout(row);
    return page;
}

// Creates the optional time row but does not place it: the caller has to add the returned box to
// the page's layout.
QWidget *TScheduleItemForm::StartTimeRow(QCheckBox **use, QTimeEdit **time, QWidget *page)
{
    auto *box = new QWidget(page);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    *use = new QCheckBox(tr("At the time:"), box);
    *time = new QTimeEdit(box);
    (*time)->setDisplayFormat(QStringLiteral("HH:mm"));
    row->addWidget(*use);
    row->addWidget(*time);
    row->addStretch(1);
    return box;
}

TTaskScheduleItem TScheduleItemForm::Result() const
{
    // Starts from the original entry, so anything that has no control in this form is carried
    // over.
    TTaskScheduleItem s = m_item;
    s.Enabled = m_enabled->isChecked();
    // The casts below rely on the item order set up when the combo boxes were filled.
    s.Kind = TScheduleKind(m_kind->currentIndex());
    s.MinutellyValue = m_minutes->value();
    s.HourlyValue = m_hours->value();
    s.DailyEveryNumDays = TEveryNumDays(m_dailyEvery->currentIndex());
    s.WeeklyEveryNumWeek = TEveryNumWeek(m_weeklyEvery->currentIndex());
    // All kinds are read, not just the selected one, so settings on the other pages are kept as
    // well.
    for (int d = 0; d < 7; ++d) {
        s.DailyDay(d) = m_dailyDays[d]->isChecked();
        s.WeeklyDay(d) = m_weeklyDays[d]->isChecked();
    }
    for (int m = 0; m < 12; ++m)
        s.MonthlyMonth(m) = m_months[m]->isChecked();
    s.DailyUseStartTime = m_dailyUse->isChecked();
    // Compared with the time in m_item, not with a previous result, so repeated calls from Refresh
    // cannot wear the stored value down.
    s.DailyStartTime = TimeValue(m_dailyTime, m_item.DailyStartTime);
    s.WeeklyUseStartTime = m_weeklyUse->isChecked();
    s.WeeklyStartTime = TimeValue(m_weeklyTime, m_item.WeeklyStartTime);
    s.MonthlyUseStartTime = m_monthlyUse->isChecked();
    s.MonthlyStartTime = TimeValue(m_monthlyTime, m_item.MonthlyStartTime);
    s.OnceUseStartTime = m_onceUse->isChecked();
    s.OnceStartTime = TimeValue(m_onceTime, m_item.OnceStartTime);
    s.MonthlyKind = TMonthlyKind(m_monthlyKind->currentIndex());
    s.MonthlyEveryNumDay = TNumDay(m_monthDay->currentIndex());
    s.MonthlyWhichDayType = TWhichWeek(m_whichWeek->currentIndex());
    s.MonthlyWhichDayWeek = TWeekDay(m_whichDay->currentIndex());
    s.AtSystemStartupWait = m_sysWait->isChecked();
    s.AtSystemStartupWaitSecValue = m_sysSecs->value();
    s.AtProgramStartupWait = m_progWait->isChecked();
    s.AtProgramStartupWaitSecValue = m_progSecs->value();
    s.SystemShutdownLimitExecTime = m_shutdownLimit->isChecked();
    s.SystemShutdownMaxSec = m_shutdownSecs->value();
    // An untouched date keeps its stored value, including a time part if it has one; a new date is
    // stored as midnight.
    if (m_onceDate->date() != DateFromDateTime(m_item.OnceRunDate))
        s.OnceRunDate = EncodeDateTime(m_onceDate->date(), QTime(0, 0));
    return s;
}

QString TScheduleItemForm::PreviewText() const { return m_preview->text(); }

void TScheduleItemForm::Refresh()
{
    // Works without a lookup because kinds and pages share one order.
    m_pages->setCurrentIndex(m_kind->currentIndex());
    // A time without its tick is greyed out but keeps its value, and Result still returns it.
    m_dailyTime->setEnabled(m_dailyUse->isChecked());
    m_weeklyTime->setEnabled(m_weeklyUse->isChecked());
    m_monthlyTime->setEnabled(m_monthlyUse->isChecked());
    m_onceTime->setEnabled(m_onceUse->isChecked());
    // "On day" needs just the day number; "On the" needs the week and the weekday instead, as in
    // "last Friday".
    const bool onDay = m_monthlyKind->currentIndex() == mkEveryDay;
    m_monthDay->setVisible(onDay);
    m_whichWeek->setVisible(!onDay);
    m_whichDay->setVisible(!onDay);
    m_sysSecs->setEnabled(m_sysWait->isChecked());
    m_progSecs->setEnabled(m_progWait->isChecked());
    m_shutdownSecs->setEnabled(m_shutdownLimit->isChecked());

    // The preview uses the controls as they stand, so it shows what OK would return.
    const TTaskScheduleItem item = Result();
    QStringList lines;
    // The range test relies on the startup and shutdown kinds lying next to each other in the
    // enum, as they do in the combo box at positions 5 to 7.
    if (item.Kind >= skAtSystemStartup && item.Kind <= skAtSystemShutdown) {
        lines << tr("Runs when the event happens, not at a time of day.");
    } else {
        // Counted from now when the task never ran, as a new task would be.
        const double from = m_lastRun > 0 ? m_lastRun : NowDateTime();
        // At most five lines are wanted, matching the height reserved for the label.
        const QList<double> runs = TTaskPropRules::NextRuns(item, from, 5);
        for (double r : runs)
            lines << RunText(r);
        if (lines.isEmpty())
            lines << tr("Never: no day or month is ticked, or the date has passed.");
    }
    m_preview->setText(lines.join(QLatin1Char('\n')));
}

bool TScheduleItemForm::Edit(QWidget *parent, TTaskScheduleItem &item, double lastRun)
{
    // The form works on its own copy. The caller's entry is replaced only after OK and stays
    // untouched on Cancel, when the result is false.
    TScheduleItemForm form(item, lastRun, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    item = form.Result();
    return true;
}
