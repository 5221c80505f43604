/*
 * Edits how tasks are run and where runs keep their temporary files. The controls of the first
 * group are bound to their settings and left to TPrefsPage, while the temporary folder is loaded,
 * stored and checked here. Load also remembers the folder values it found, and Check compares
 * against them, so Load has to run before Check. ShowState keeps the dependent fields enabled or
 * disabled to match the choices.
 */
#include "backup/shell/prefs/gui/AdvancedPrefsPage.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TAdvancedPrefsPage::TAdvancedPrefsPage(QWidget *parent)
    : TPrefsPage(tr("Advanced"), "advancedPage", parent)
{
    auto *runs = Named(new QGroupBox(tr("Running Tasks"), this), "runsGroup");
    auto *runsLay = new QGridLayout(runs);
    auto *one = Named(new QCheckBox(tr("Run one Task at a time (later Tasks wait in the queue)"), runs),
                      "disallowSimultaneous");
    m_pauseUse =
        Named(new QCheckBox(tr("Delay scheduled Tasks when the system starts by"), runs), "schedulePauseUse");
    m_pauseMin = Named(new QSpinBox(runs), "schedulePauseMin");
    // Up to 24 hours. The range is set before any value arrives, because a spin box starts with a
    // maximum of 99 and would cut 600 down to that.
    m_pauseMin->setRange(1, 1440);
    m_pauseMin->setSuffix(tr(" min"));
    runsLay->addWidget(one, 0, 0, 1, 3);
    runsLay->addWidget(m_pauseUse, 1, 0);
    runsLay->addWidget(m_pauseMin, 1, 1);
    runsLay->setColumnStretch(2, 1);
    Body()->addWidget(runs);

    auto *temp = Named(new QGroupBox(tr("Temporary files of runs"), this), "tempGroup");
    auto *tempLay = new QGridLayout(temp);
    m_tempSystem = Named(new QRadioButton(tr("Use the system's temporary folder"), temp), "tempDirDefault");
    m_tempCustom = Named(new QRadioButton(tr("Use this folder:"), temp), "tempDirCustomUse");
    m_tempFolder = Named(new QLineEdit(temp), "tempDirCustom");
    m_tempFolder->setAccessibleName(tr("Temporary folder"));
    auto *browse = Named(new QPushButton(tr("Browse..."), temp), "tempDirBrowse");
    m_browse = browse;
    tempLay->addWidget(m_tempSystem, 0, 0, 1, 3);
    tempLay->addWidget(m_tempCustom, 1, 0);
    tempLay->addWidget(m_tempFolder, 1, 1);
    tempLay->addWidget(browse, 1, 2);
    tempLay->setColumnStretch(1, 1);
    Body()->addWidget(temp);
    Body()->addStretch(1);

    BindCheck(one, SETTING(DisallowSimultaneousBackup));
    BindCheck(m_pauseUse, SETTING(SchedulePauseUse));
    BindSpin(m_pauseMin, SETTING(SchedulePauseMin));
    connect(m_pauseUse, &QCheckBox::toggled, this, &TAdvancedPrefsPage::ShowState);
    // Watching one radio button is enough: the two exclude each other, so choosing the system
    // folder switches this one off.
    connect(m_tempCustom, &QRadioButton::toggled, this, &TAdvancedPrefsPage::ShowState);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString folder =
            QFileDialog::getExistingDirectory(this, tr("Temporary folder"), m_tempFolder->text());
        // Cancelling the dialog returns empty text and keeps the folder already entered.
        if (!folder.isEmpty())
            m_tempFolder->setText(folder);
    });
}

void TAdvancedPrefsPage::ShowState()
{
    m_pauseMin->setEnabled(m_pauseUse->isChecked());
    m_tempFolder->setEnabled(m_tempCustom->isChecked());
    m_browse->setEnabled(m_tempCustom->isChecked());
}

void TAdvancedPrefsPage::Load(const TSettings &s)
{
    TPrefsPage::Load(s);
    m_tempDefaultLoaded = s.TempDirDefault.load();
    m_tempFolderLoaded = s.TempDirCustom.get();
    (m_tempDefaultLoaded ? m_tempSystem : m_tempCustom)->setChecked(true);
    m_tempFolder->setText(m_tempFolderLoaded);
    // Called directly, since setChecked emits no signal when the button already has that state.
    ShowState();
}

// The folder is stored even when the system's folder is chosen, so it is there again when the user
// switches back.
void TAdvancedPrefsPage::Store(TSettings &s) const
{
    TPrefsPage::Store(s);
    s.TempDirDefault = m_tempSystem->isChecked();
    s.TempDirCustom = m_tempFolder->text();
}

bool TAdvancedPrefsPage::Check(QString *why, QWidget **focus) const
{
    // Only a changed choice is checked. If the saved folder has since disappeared, say with a
    // removed drive, the user can still change other preferences without being stopped here.
    const bool changed =
        m_tempSystem->isChecked() != m_tempDefaultLoaded || m_tempFolder->text() != m_tempFolderLoaded;
    if (!changed || m_tempSystem->isChecked())
        return true;
    const QString folder = m_tempFolder->text().trimmed();
    // A relative path is refused, as its meaning would depend on the program's current folder.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        *why = tr("Please enter the full path of the temporary folder.");
        *focus = m_tempFolder;
        return false;
    }
    // An existing file of that name fails too; it has to be a folder. `focus` gives the caller the
    // field to correct.
    if (!QFileInfo(folder).isDir()) {
        *why = tr("The temporary folder \"%1\" does not exist. Please create it or choose another one.")
                   .arg(folder);
        *focus = m_tempFolder;
        return false;
    }
    return true;
}
