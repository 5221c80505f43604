/*
 * Edits three sets of alert settings, one for each way a task can run, through a single grid of
 * controls. AddRow builds a row per event and creates only the controls whose field exists in the
 * alert record; Show and Take then copy a whole set to and from the grid by the same field names.
 * m_shown tells which set the grid holds. Switching sets stores the grid into the old set before
 * the new one is shown, and Store writes the set on screen at the end.
 */
#include "backup/shell/taskprop/gui/EventAlertsPage.h"

#include "backup/alerts/AlertSound.h"
#include "backup/alerts/Alerter.h"
#include "backup/alerts/TestMail.h"
#include "backup/alerts/gui/TestMailBox.h"
#include "backup/config/Settings.h"
#include "common/Language.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Searches the record's field table by name, with the name made of an event prefix and a suffix,
// such as "Start" and "Dialog". Null means that the event has no such setting, and AddRow relies
// on this to leave the control out.
const TEventAlertsRec::Field *FieldOf(const QString &name)
{
    for (const TEventAlertsRec::Field &f : TEventAlertsRec::Fields())
        if (name == QLatin1String(f.Name))
            return &f;
    return nullptr;
}

} // namespace

TEventAlertsPage::TEventAlertsPage(TTask &task, QWidget *parent)
    : TTaskPropPage(LangStr(QStringLiteral("Event Alerts"), QStringLiteral("strTaskPropAdvancedEventAlerts")),
                    parent)
    , m_task(task)
{
    auto *custom = new QWidget(this);
    auto *layout = new QVBoxLayout(custom);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *setRow = new QHBoxLayout;
    m_set = Named(new QComboBox(custom), "alertSet");
    // The index is cast to TAlertMode, so these captions must stay in the order of that
    // enumeration.
    m_set->addItems({tr("Scheduled Task Run"), tr("Manual Task Run"),
                     tr("Application Silent Mode (BRACKENHOLD.EXE /SILENT)")});
    setRow->addWidget(new QLabel(tr("Event alert settings for:"), custom));
    setRow->addWidget(m_set, 1);
    layout->addLayout(setRow);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    const QString heads[] = {QString(),           tr("Dialog"), tr("Balloon"), tr("Play sound"),
                             QString(),           QString(),    QString(),     QString(),
                             tr("Send email to"), QString(),    QString()};
    // The grid has eleven columns. "Play sound" spans 3 to 7 (check box, file, browse, play, stop)
    // and "Send email to" spans 8 to 10 (check box, address, test); the columns they cover have
    // empty captions and are skipped.
    for (int c = 0; c < 11; ++c)
        if (!heads[c].isEmpty())
            grid->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(heads[c]), custom), 0, c,
                            c == 3 || c == 8 ? 1 : 1,
                            c == 3   ? 5
                            : c == 8 ? 3
                                     : 1);
    AddRow(grid, tr("Task start"), QStringLiteral("Start"));
    AddRow(grid, tr("File operation"), QStringLiteral("File"));
    AddRow(grid, tr("Disk Spanning"), QStringLiteral("DiskSpan"));
    AddRow(grid, tr("Critical error"), QStringLiteral("Error"));
    AddRow(grid, tr("Warning"), QStringLiteral("Warning"));
    AddRow(grid, tr("Task finish"), QStringLiteral("Finish"));
    grid->setColumnStretch(4, 1);
    grid->setColumnStretch(9, 1);
    // While the rows were added the grid had no parent, so AddRow created its widgets without one;
    // adding the grid to this layout makes them children of custom.
    layout->addLayout(grid);
    layout->addWidget(
        Note(tr("For Disk Spanning the dialog is the Insert New Disk dialog, shown only for removable "
                "media devices.")));
    m_sendLog =
        Named(new QCheckBox(tr("Attach the log of the run to the finish e-mail"), custom), "finishSendLog");
    layout->addWidget(m_sendLog);
    auto *link = Named(new QPushButton(tr("Click here to customize emailing settings"), custom), "emailLink");
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    layout->addWidget(link, 0, Qt::AlignLeft);
    m_choice = AddDefaultChoice(tr("Use custom alert settings for this Task:"), custom);
    Body()->addStretch(1);
    BindDefault(m_choice, TASK_FIELD(EventAlertsUseDefault));
    connect(link, &QPushButton::clicked, this, &TEventAlertsPage::EmailSettingsRequested);
    connect(m_set, &QComboBox::activated, this, [this](int mode) {
        // m_shown still names the old set here, although the list already shows the new choice.
        // Going from 0 to 1, the grid is saved to set 0 and then filled from set 1; in the reverse
        // order the edits would be lost.
        StoreShownSet(m_task);
        ShowSet(mode);
    });
}

void TEventAlertsPage::AddRow(QGridLayout *grid, const QString &caption, const QString &prefix)
{
    // Read once, before the caption is added, so that the whole event shares one line: the first
    // call gets 1, just below the headings, and the sixth gets 6.
    const int r = grid->rowCount();
    QWidget *parent = grid->parentWidget();
    Row row;
    row.prefix = prefix;
    grid->addWidget(new QLabel(caption, parent), r, 0);
    // Creates the check box only if the record has the field, and returns null otherwise. The
    // pointers kept in the row are therefore null for missing settings, and Show, Take and
    // ApplyState test them.
    auto check = [&](const QString &suffix, int col, const QString &text = QString()) -> QCheckBox * {
        if (!FieldOf(prefix + suffix))
            return nullptr;
        auto *box = new QCheckBox(text, parent);
        box->setObjectName(prefix + suffix);
        grid->addWidget(box, r, col);
        return box;
    };
    row.dialog = check(QStringLiteral("Dialog"), 1);
    row.balloon = check(QStringLiteral("Balloon"), 2);
    row.sound = check(QStringLiteral("Sound"), 3);
    // The file and its buttons depend on the sound check box, so they exist together or not at
    // all. An event with a Sound field must also have a SoundFile field, because Show and Take use
    // that lookup without testing it.
    if (row.sound) {
        row.soundFile = new QLineEdit(parent);
        row.soundFile->setObjectName(prefix + QStringLiteral("SoundFile"));
        row.soundFile->setMinimumWidth(90);
        row.browse = new QPushButton(QStringLiteral("..."), parent);
        row.play = new QPushButton(QStringLiteral("\u25B6"), parent);
        row.stop = new QPushButton(QStringLiteral("\u25A0"), parent);
        row.browse->setToolTip(tr("Select sound file"));
        row.play->setToolTip(tr("Play"));
        row.stop->setToolTip(tr("Stop"));
        for (QPushButton *b : {row.browse, row.play, row.stop})
            b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("MM")) + 6);
        grid->addWidget(row.soundFile, r, 4);
        grid->addWidget(row.browse, r, 5);
        grid->addWidget(row.play, r, 6);
        grid->addWidget(row.stop, r, 7);
        // The handlers keep the widget pointer itself, since row is a local variable that is gone
        // by the time a button is clicked.
        QLineEdit *file = row.soundFile;
        connect(row.browse, &QPushButton::clicked, this, [this, file] {
            const QString f = QFileDialog::getOpenFileName(this, tr("Select sound file"), file->text(),
                                                           tr("Sound Files (*.wav *.mid);;Any files (*)"));
            // A cancelled dialog returns an empty name, and the former file then stays.
            if (!f.isEmpty())
                file->setText(f);
        });
        connect(row.play, &QPushButton::clicked, this, [file] { PlayAlertSound(file->text()); });
        connect(row.stop, &QPushButton::clicked, this, [] { StopAlertSound(); });
        Governs(row.sound);
    }
    row.email = check(QStringLiteral("EmailUse"), 8);
    if (row.email) {
        row.address = new QLineEdit(parent);
        row.address->setObjectName(prefix + QStringLiteral("Email"));
        row.address->setMinimumWidth(90);
        row.test = new QPushButton(tr("Send Test"), parent);
        grid->addWidget(row.address, r, 9);
        grid->addWidget(row.test, r, 10);
        QLineEdit *address = row.address;
        // Only a click by the user fills in the program-wide address; setChecked in Show does not
        // emit clicked, so displaying a set leaves a blank address blank.
        connect(row.email, &QCheckBox::clicked, this, [address](bool on) {
            if (on && address->text().trimmed().isEmpty())
                address->setText(Settings().EmailTo.get());
        });
        connect(row.test, &QPushButton::clicked, this, [this, address] {
            // The test runs on this thread, so the wait cursor covers the whole call. It is
            // restored before the result is shown, or the message box would appear with it.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const TTestMailResult result = SendEventTestEmail(GlobalMailSettings(), address->text());
            QApplication::restoreOverrideCursor();
            ShowTestMailResult(this, result);
        });
        Governs(row.email);
    }
    if (prefix == QLatin1String("DiskSpan") && row.dialog)
        row.dialog->setToolTip(tr("Insert New Disk Dialog (Only for Removable Media Devices)"));
    m_rows.push_back(row);
}

// Copies one set into the grid. Each name leads to a member pointer in the field table, Flag for
// check boxes and Text for edits, which is applied to rec; a new event needs only another AddRow
// call.
void TEventAlertsPage::Show(const TEventAlertsRec &rec)
{
    for (const Row &row : m_rows) {
        auto flag = [&](QCheckBox *box, const char *suffix) {
            if (box)
                box->setChecked(rec.*(FieldOf(row.prefix + QLatin1String(suffix))->Flag));
        };
        auto text = [&](QLineEdit *edit, const char *suffix) {
            if (edit)
                edit->setText(rec.*(FieldOf(row.prefix + QLatin1String(suffix))->Text));
        };
        flag(row.dialog, "Dialog");
        flag(row.balloon, "Balloon");
        flag(row.sound, "Sound");
        flag(row.email, "EmailUse");
        text(row.soundFile, "SoundFile");
        text(row.address, "Email");
    }
    m_sendLog->setChecked(rec.FinishEmailSendLog);
}

// Mirrors Show with the same names and must be kept in step with it: a field handled in only one
// of them would be displayed but not saved, or overwritten by stale text.
void TEventAlertsPage::Take(TEventAlertsRec &rec) const
{
    for (const Row &row : m_rows) {
        auto flag = [&](QCheckBox *box, const char *suffix) {
            if (box)
                rec.*(FieldOf(row.prefix + QLatin1String(suffix))->Flag) = box->isChecked();
        };
        auto text = [&](QLineEdit *edit, const char *suffix) {
            if (edit)
                rec.*(FieldOf(row.prefix + QLatin1String(suffix))->Text) = edit->text();
        };
        flag(row.dialog, "Dialog");
        flag(row.balloon, "Balloon");
        flag(row.sound, "Sound");
        flag(row.email, "EmailUse");
        text(row.soundFile, "SoundFile");
        text(row.address, "Email");
    }
    rec.FinishEmailSendLog = m_sendLog->isChecked();
}

void TEventAlertsPage::ShowSet(int mode)
{
    // Changed together with the grid, since StoreShownSet trusts this number to name the set on
    // screen.
    m_shown = mode;
    m_set->setCurrentIndex(mode);
    Show(m_task.Alerts(TAlertMode(mode)));
    emit StateChanged();
}

// Writes only the set on screen; the other sets of the given task are not touched.
void TEventAlertsPage::StoreShownSet(TTask &task) const { Take(task.Alerts(TAlertMode(m_shown))); }

void TEventAlertsPage::Load(const TTask &task)
{
    TTaskPropPage::Load(task);
    // Each load starts with the scheduled set. Setting the index from code does not emit
    // activated, so the grid's old contents are not written to the task.
    m_shown = amScheduled;
    m_set->setCurrentIndex(amScheduled);
    Show(task.Alerts(amScheduled));
}

void TEventAlertsPage::Store(TTask &task) const
{
    TTaskPropPage::Store(task);
    // A set the user left earlier went into m_task at the moment of the switch, so only the
    // visible one remains to be saved.
    StoreShownSet(task);
}

void TEventAlertsPage::ApplyState(const TPropState &)
{
    m_choice->ApplyState();
    // Each row follows its own check boxes, so an address or sound file can be edited only while
    // its alert is on. Disabled fields keep their text, and Take still saves it.
    for (const Row &row : m_rows) {
        if (row.sound)
            for (QWidget *w : std::initializer_list<QWidget *>{row.soundFile, row.browse, row.play, row.stop})
                w->setEnabled(row.sound->isChecked());
        if (row.email)
            for (QWidget *w : std::initializer_list<QWidget *>{row.address, row.test})
                w->setEnabled(row.email->isChecked());
        // This box is for display: it stays disabled whatever the settings are, while its flag is
        // still shown and stored with the rest.
        if (row.prefix == QLatin1String("DiskSpan") && row.dialog)
            row.dialog->setEnabled(false);
    }
}
