/*
 * Edits where a backup goes, with a folder panel and an FTP panel stacked so that one shows at a
 * time. Load fills the widgets and also keeps the FTP record and the destination type; Store lays
 * the edited values over those copies, so details without a widget here survive. Choosing a kind
 * only emits KindChosen: the panels change when ApplyState receives a state with the new number.
 */
#include "backup/shell/taskprop/gui/DestinationPage.h"

#include "backup/shell/taskprop/gui/FolderField.h"
#include "common/Language.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

TDestinationPage::TDestinationPage(QWidget *parent)
    : TTaskPropPage(LangStr(QStringLiteral("Destination"), QStringLiteral("strTaskPropDestination")), parent)
{
    m_kind = Named(new QComboBox(this), "destKind");
    // The order is part of the logic: Load and StoreKind take index 0 as local and index 1 as FTP.
    m_kind->addItems({tr("Backup to Local/LAN"), tr("Backup to FTP location")});
    Body()->addWidget(m_kind);
    m_panels = new QStackedWidget(this);

    m_localPanel = Named(new QWidget(m_panels), "localPanel");
    auto *local = new QVBoxLayout(m_localPanel);
    local->setContentsMargins(0, 8, 0, 0);
    local->addWidget(new QLabel(tr("Destination folder:"), m_localPanel));
    m_local = Named(new TFolderField(tr("Specify destination folder"), m_localPanel), "destFolder");
    local->addWidget(m_local);
    auto *note = Note(tr("A local folder, a mounted network share or a removable disk. "
                         "Folder-name variables such as %DATE% may be used."));
    note->setParent(m_localPanel);
    local->addWidget(note);
    local->addStretch(1);
    m_panels->addWidget(m_localPanel);

    m_ftpPanel = Named(new QWidget(m_panels), "ftpPanel");
    auto *ftp = new QFormLayout(m_ftpPanel);
    ftp->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    ftp->setContentsMargins(0, 8, 0, 0);
    m_ftpAddress = Named(new QLineEdit(m_ftpPanel), "ftpAddress");
    m_ftpAddress->setPlaceholderText(QStringLiteral("ftp.example.com"));
    m_ftpFolder = Named(new QLineEdit(m_ftpPanel), "ftpFolder");
    m_ftpLogin = Named(new QLineEdit(m_ftpPanel), "ftpLogin");
    m_ftpPassword = Named(new QLineEdit(m_ftpPanel), "ftpPassword");
    m_ftpPassword->setEchoMode(QLineEdit::Password);
    m_ftpPort = Named(new QSpinBox(m_ftpPanel), "ftpPort");
    // The range must be set before a value is loaded, because a spin box clamps: with its default
    // maximum of 99, port 2121 would turn into 99.
    m_ftpPort->setRange(0, 65535);
    m_passive = Named(new QCheckBox(tr("Passive mode"), m_ftpPanel), "ftpPassive");
    m_advanced = Named(new QPushButton(tr("Advanced FTP Settings..."), m_ftpPanel), "ftpAdvanced");
    ftp->addRow(tr("FTP server address:"), m_ftpAddress);
    ftp->addRow(tr("Folder on the server:"), m_ftpFolder);
    ftp->addRow(tr("Login:"), m_ftpLogin);
    ftp->addRow(tr("Password:"), m_ftpPassword);
    ftp->addRow(tr("Port:"), m_ftpPort);
    ftp->addRow(QString(), m_passive);
    ftp->addRow(QString(), m_advanced);
    m_panels->addWidget(m_ftpPanel);
    Body()->addWidget(m_panels, 1);

    BindText(m_local->Edit(), TASK_FIELD(DestLocal));
    // The activated signal comes from the user's choice only, so setCurrentIndex in Load does not
    // emit KindChosen.
    connect(m_kind, &QComboBox::activated, this, &TDestinationPage::KindChosen);
    connect(m_advanced, &QPushButton::clicked, this, &TDestinationPage::AdvancedFtpRequested);
}

void TDestinationPage::Load(const TTask &task)
{
    TTaskPropPage::Load(task);
    // StoreKind falls back on this type while the list has no entry chosen (index -1).
    m_loadedType = task.DestType;
    m_kind->setCurrentIndex(task.DestType == dtLocal ? 0 : task.DestType == dtFtp ? 1 : -1);
    LoadFtp(task.DestFTP);
}

// Replaces the kept record and the visible fields together. StoreFtp reads the visible fields from
// the widgets, so a change to one of them made through Ftp() counts only after it is loaded here.
void TDestinationPage::LoadFtp(const TFtpServerConnection &ftp)
{
    m_ftp = ftp;
    m_ftpAddress->setText(m_ftp.Address);
    m_ftpFolder->setText(m_ftp.Folder);
    m_ftpLogin->setText(m_ftp.Login);
    m_ftpPassword->setText(m_ftp.Password);
    m_ftpPort->setValue(m_ftp.Port);
    m_passive->setChecked(m_ftp.PassiveMode);
}

void TDestinationPage::StoreFtp(TFtpServerConnection &ftp) const
{
    // The whole record is copied first to carry over the advanced fields; the widgets then
    // overwrite the fields shown on the page. The reverse order would lose the user's edits.
    ftp = m_ftp;
    ftp.Address = m_ftpAddress->text();
    ftp.Folder = m_ftpFolder->text();
    ftp.Login = m_ftpLogin->text();
    ftp.Password = m_ftpPassword->text();
    ftp.Port = m_ftpPort->value();
    ftp.PassiveMode = m_passive->isChecked();
    ftp.ExpandedFtpFolder.clear();
}

void TDestinationPage::StoreKind(TTask &task) const
{
    if (m_kind->currentIndex() == 0)
        task.DestType = dtLocal;
    else if (m_kind->currentIndex() == 1)
        task.DestType = dtFtp;
    else
        task.DestType = m_loadedType;
}

void TDestinationPage::Store(TTask &task) const
{
    TTaskPropPage::Store(task);
    StoreKind(task);
    StoreFtp(task.DestFTP);
    task.ClearExpansions();
}

void TDestinationPage::ApplyState(const TPropState &state)
{
    m_localPanel->setEnabled(state.Dest == 0);
    m_ftpPanel->setEnabled(state.Dest == 1);
    m_panels->setCurrentWidget(state.Dest == 1 ? m_ftpPanel : m_localPanel);
    // A negative number hides the whole stack, so the local panel picked above as the fallback is
    // not seen.
    m_panels->setVisible(state.Dest >= 0);
}
