/*
 * Edits the settings that tasks fall back on: programs to run, dial-up connection, speed limit,
 * CPU priority and power. Plain boxes and fields go through bindings, while the program rows and
 * the combo boxes are moved by hand in Load and Store. Where a combo box cannot show a stored
 * value faithfully, Load keeps the original text beside the control and Store writes it back if
 * the choice was not changed. ShowState enables the dependent fields and runs after each load and
 * on changes of the controls it depends on.
 */
#include "backup/shell/prefs/gui/TaskDefaultsPrefsPage.h"

#include "common/Language.h"
#include "platform/NetworkDialer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString NoneText() { return LangStr(QStringLiteral("[none]"), QStringLiteral("strRasNoneSelected")); }

// Stored codes in the order of the battery combo box items: index 0 continues, 1 suspends, 2
// aborts. The two must be changed together, and Load maps the same letters back.
const char *const BatteryModes[] = {"C", "S", "A"};

} // namespace

TTaskDefaultsPrefsPage::TTaskDefaultsPrefsPage(QWidget *parent)
    : TPrefsPage(tr("Task Defaults"), "taskDefaultsPage", parent)
{
    Body()->addWidget(
        Note(tr("A Task uses these settings wherever its properties say \"Use default settings\".")));

    auto *programs = Named(new QGroupBox(tr("Run programs"), this), "runProgramsGroup");
    auto *programsLay = new QVBoxLayout(programs);
    // ProgramRow creates the three controls and hands them back through the pointers, so the
    // members are unset until it returns.
    programsLay->addWidget(
        ProgramRow(tr("Before running the Task:"), "before", &m_before, &m_beforeProgram, &m_beforeWait));
    programsLay->addWidget(
        ProgramRow(tr("After running the Task:"), "after", &m_after, &m_afterProgram, &m_afterWait));
    Body()->addWidget(programs);

    auto *network = Named(new QGroupBox(tr("Connection and hardware"), this), "connectionGroup");
    auto *netForm = new QFormLayout(network);
    netForm->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    m_dialEntry = Named(new QComboBox(network), "dialEntry");
    m_disconnect = Named(new QCheckBox(tr("Disconnect after running the Task"), network), "dialDisconnect");
    m_skipList = Named(new QLineEdit(network), "hardwareSkipList");
    m_skipList->setPlaceholderText(tr("profile names, separated by commas"));
    netForm->addRow(tr("Connect using:"), m_dialEntry);
    netForm->addRow(QString(), m_disconnect);
    netForm->addRow(tr("Skip Tasks on hardware profiles:"), m_skipList);
    Body()->addWidget(network);

    auto *speed = Named(new QGroupBox(tr("Transfer speed and CPU"), this), "speedGroup");
    auto *speedLay = new QGridLayout(speed);
    m_bandwidthUse = Named(new QCheckBox(tr("Limit maximum data transfer speed to"), speed), "bandwidthUse");
    m_bandwidth = Named(new QSpinBox(speed), "bandwidthValue");
    m_bandwidth->setRange(1, 1000000);
    m_unit = Named(new QComboBox(speed), "bandwidthMeasure");
    m_unit->addItems({tr("KBits per second"), tr("MBits per second")});
    m_cpu = Named(new QComboBox(speed), "cpuPerformance");
    // The item index is the stored number, from 0 for Idle to 6 for Realtime, so the order here is
    // part of the stored format.
    m_cpu->addItems({tr("Idle"), tr("Low"), tr("Below Normal"), tr("Normal"), tr("Above Normal"), tr("High"),
                     tr("Realtime")});
    auto *cpuLabel = new QLabel(tr("Priority of running Tasks:"), speed);
    cpuLabel->setBuddy(m_cpu);
    speedLay->addWidget(m_bandwidthUse, 0, 0);
    speedLay->addWidget(m_bandwidth, 0, 1);
    speedLay->addWidget(m_unit, 0, 2);
    speedLay->addWidget(cpuLabel, 1, 0);
    speedLay->addWidget(m_cpu, 1, 1, 1, 2);
    speedLay->setColumnStretch(3, 1);
    Body()->addWidget(speed);

    auto *power = Named(new QGroupBox(tr("Power"), this), "powerGroup");
    auto *powerForm = new QFormLayout(power);
    auto *dontStart =
        Named(new QCheckBox(tr("Do not start the Task when the computer is running on batteries"), power),
              "powerDontStart");
    auto *wake = Named(new QCheckBox(tr("Wake the computer to start the Task"), power), "powerWake");
    m_battery = Named(new QComboBox(power), "powerBatteryMode");
    m_battery->addItems({tr("Continue as before"), tr("Suspend"), tr("Abort/Stop")});
    powerForm->addRow(dontStart);
    powerForm->addRow(wake);
    powerForm->addRow(tr("When battery power begins, running Tasks:"), m_battery);
    Body()->addWidget(power);
    Body()->addStretch(1);

    BindCheck(m_disconnect, SETTING(DialDisconnectAfter));
    BindText(m_skipList, SETTING(HardwareSkipList));
    BindCheck(m_bandwidthUse, SETTING(BandwidthUse));
    // The control starts at 1, so a stored 0 shows as 1; the binding writes 0 back unless the user
    // picks another number.
    BindSpin(m_bandwidth, SETTING(BandwidthValue));
    BindCheck(dontStart, SETTING(PowerDontStartOnBatteries));
    BindCheck(wake, SETTING(PowerWakeToRun));
    connect(m_bandwidthUse, &QCheckBox::toggled, this, &TTaskDefaultsPrefsPage::ShowState);
    // Connected after the controls of the page have been created, as ShowState uses fields from
    // several groups.
    connect(m_dialEntry, &QComboBox::currentIndexChanged, this, &TTaskDefaultsPrefsPage::ShowState);
}

QWidget *TTaskDefaultsPrefsPage::ProgramRow(const QString &caption, const char *name, QCheckBox **use,
                                            QLineEdit **program, QCheckBox **wait)
{
    auto *row = new QWidget(this);
    auto *grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    // Prefix of the object names in this row: "before" gives beforeUse, beforeProgram,
    // beforeBrowse and beforeWait.
    const QByteArray base(name);
    *use = Named(new QCheckBox(caption, row), QByteArray(base + "Use").constData());
    *program = Named(new QLineEdit(row), QByteArray(base + "Program").constData());
    (*program)->setAccessibleName(caption);
    auto *browse = Named(new QPushButton(tr("Browse..."), row), QByteArray(base + "Browse").constData());
    *wait = Named(new QCheckBox(tr("Wait for the program before proceeding"), row),
                  QByteArray(base + "Wait").constData());
    grid->addWidget(*use, 0, 0, 1, 2);
    grid->addWidget(*program, 1, 0);
    grid->addWidget(browse, 1, 1);
    grid->addWidget(*wait, 2, 0, 1, 2);
    // The lambda outlives this call, so it captures the line edit itself and not the caller's
    // pointer to a pointer.
    QLineEdit *edit = *program;
    QCheckBox *box = *use;
    connect(browse, &QPushButton::clicked, this, [this, edit] {
        const QString file = QFileDialog::getOpenFileName(this, tr("Select program"), edit->text());
        // A cancelled file dialog returns an empty name, and the path already in the field is then
        // kept.
        if (!file.isEmpty())
            edit->setText(file);
    });
    connect(box, &QCheckBox::toggled, this, &TTaskDefaultsPrefsPage::ShowState);
    return row;
}

void TTaskDefaultsPrefsPage::ShowState()
{
    m_beforeProgram->setEnabled(m_before->isChecked());
    m_beforeWait->setEnabled(m_before->isChecked());
    m_afterProgram->setEnabled(m_after->isChecked());
    m_afterWait->setEnabled(m_after->isChecked());
    m_bandwidth->setEnabled(m_bandwidthUse->isChecked());
    m_unit->setEnabled(m_bandwidthUse->isChecked());
    // Item 0 means no connection, and an empty list has index -1; in both cases there is nothing
    // to disconnect.
    m_disconnect->setEnabled(m_dialEntry->currentIndex() > 0);
}

void TTaskDefaultsPrefsPage::Load(const TSettings &s)
{
    TPrefsPage::Load(s);
    // The program rows have no bindings, so they are filled here and written in Store; a field
    // added to them needs both places.
    m_before->setChecked(s.RunBefore);
    m_beforeProgram->setText(s.RunBeforeProgramName.get());
    m_beforeWait->setChecked(s.RunBeforeWaitProgram);
    m_after->setChecked(s.RunAfter);
    m_afterProgram->setText(s.RunAfterProgramName.get());
    m_afterWait->setChecked(s.RunAfterWaitProgram);

    const QString entry = s.DialEntry.get();
    // Load may run again on the same page, so the old items go first. Clearing and filling can
    // send index changes, which only lead to extra ShowState calls.
    m_dialEntry->clear();
    // Must stay the first item, since ShowState and Store take index 0 as no connection.
    m_dialEntry->addItem(NoneText());
    m_dialEntry->addItems(platform::dialEntries());
    // An entry the system does not list (now) stays choosable, so OK does not lose it.
    if (!entry.isEmpty() && m_dialEntry->findText(entry, Qt::MatchExactly) < 0)
        m_dialEntry->addItem(entry);
    // The search cannot fail for a non-empty entry, because a missing one was just added.
    m_dialEntry->setCurrentIndex(entry.isEmpty() ? 0 : m_dialEntry->findText(entry, Qt::MatchExactly));
    m_dialEntry->setProperty("loadedText", entry);

    m_unitLoaded = s.BandwidthMeasure.get();
    // Only the exact text KBits selects the first unit; other text shows as MBits. The text itself
    // is kept in m_unitLoaded for Store.
    m_unit->setCurrentIndex(m_unitLoaded == QLatin1String("KBits") ? 0 : 1);
    // Lets Store see whether the user picked another unit than the one shown after loading.
    m_unit->setProperty("shownIndex", m_unit->currentIndex());
    // Held within the seven items: a stored 9 shows as index 6, and Store then writes 6.
    m_cpu->setCurrentIndex(qBound(0, int(s.CpuPerformance.load()), 6));
    const QString mode = s.PowerBatteryMode.get();
    // Text other than S or A selects the first item, which Store writes as C.
    m_battery->setCurrentIndex(mode == QLatin1String("S") ? 1 : mode == QLatin1String("A") ? 2 : 0);
    // Needed at the end because the signals above come only for values that changed, and may have
    // come before the other controls were filled.
    ShowState();
}

void TTaskDefaultsPrefsPage::Store(TSettings &s) const
{
    TPrefsPage::Store(s);
    s.RunBefore = m_before->isChecked();
    s.RunBeforeProgramName = m_beforeProgram->text();
    s.RunBeforeWaitProgram = m_beforeWait->isChecked();
    s.RunAfter = m_after->isChecked();
    s.RunAfterProgramName = m_afterProgram->text();
    s.RunAfterWaitProgram = m_afterWait->isChecked();
    // No connection stays empty text, as the defaults have it; the first entry chosen
    // stores its caption, as the list shows it.
    const QString loaded = m_dialEntry->property("loadedText").toString();
    // Index 0 is written as empty text, with one exception: if the loaded entry was itself the
    // caption of the first item, the search in Load matched item 0, and that text is written back
    // unchanged.
    if (m_dialEntry->currentIndex() == 0)
        s.DialEntry = loaded == NoneText() ? loaded : QString();
    else
        s.DialEntry = m_dialEntry->currentText();
    // An unchanged choice returns the loaded text as it was. A stored Bits, for example, shows as
    // index 1, equal to shownIndex, so Bits is stored again and not MBits.
    if (m_unit->currentIndex() != m_unit->property("shownIndex").toInt())
        s.BandwidthMeasure = QLatin1String(m_unit->currentIndex() == 0 ? "KBits" : "MBits");
    else
        s.BandwidthMeasure = m_unitLoaded;
    // Load always selects one of the items 0 to 6, so the index fits the 8-bit setting.
    s.CpuPerformance = uint8_t(m_cpu->currentIndex());
    // The bound keeps the index inside the three-entry table even if the combo box has no
    // selection, where -1 becomes 0 and gives C.
    s.PowerBatteryMode = QLatin1String(BatteryModes[qBound(0, m_battery->currentIndex(), 2)]);
}
