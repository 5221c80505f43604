/*
 * Lets the user pick an encryptor by name and type its password twice. The names come from the
 * configured encryptors when the page is built, and the description is looked up again at each
 * change of the selection. Load and Store carry the name and password themselves, while the check
 * box goes through a binding. The page reports mismatched or empty passwords through small queries
 * but does not act on them.
 */
#include "backup/shell/taskprop/gui/EncryptionPage.h"

#include "backup/execution/SettingsEncryptors.h"
#include "common/Language.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

TEncryptionPage::TEncryptionPage(QWidget *parent)
    : TTaskPropPage(LangStr(QStringLiteral("Encryption"), QStringLiteral("strTaskPropEncryption")), parent)
{
    m_use = Named(new QCheckBox(tr("Use encryption"), this), "cryptUse");
    Body()->addWidget(m_use);
    auto *grid = new QGridLayout;
    // Column 0 stays empty and only indents the fields under the check box.
    grid->setColumnMinimumWidth(0, 20);
    m_label = new QLabel(tr("Encryptor:"), this);
    m_encryptor = Named(new QComboBox(this), "encryptor");
    m_settings = Named(new QPushButton(tr("Settings..."), this), "encryptorSettings");
    m_description = Named(new QLabel(this), "encryptorDescription");
    m_description->setWordWrap(true);
    m_passwordLabel = new QLabel(tr("Password:"), this);
    m_password = Named(new QLineEdit(this), "cryptPassword");
    m_confirm = Named(new QLineEdit(this), "cryptPassword2");
    for (QLineEdit *e : {m_password, m_confirm})
        e->setEchoMode(QLineEdit::Password);
    m_confirm->setPlaceholderText(tr("Confirm password"));
    grid->addWidget(m_label, 0, 1);
    grid->addWidget(m_encryptor, 0, 2);
    grid->addWidget(m_settings, 0, 3);
    grid->addWidget(m_description, 1, 2, 1, 2);
    grid->addWidget(m_passwordLabel, 2, 1);
    grid->addWidget(m_password, 2, 2, 1, 2);
    grid->addWidget(m_confirm, 3, 2, 1, 2);
    grid->setColumnStretch(2, 1);
    Body()->addLayout(grid);
    Body()->addStretch(1);
    const settings::TExternalEncryptors &list = settings::ExternalEncryptors();
    for (int i = 0; i < list.Count(); ++i)
        m_encryptor->addItem(list.Item(i).Commands.Name);
    BindCheck(m_use, TASK_FIELD(CryptUse));
    Governs(m_use);
    connect(m_encryptor, &QComboBox::currentIndexChanged, this, &TEncryptionPage::ShowDescription);
    connect(m_settings, &QPushButton::clicked, this, [this] {
        QMessageBox::information(
            this, LangStr(QStringLiteral("Information"), QStringLiteral("strInformation")),
            tr("The commands of \"%1\" are set in Preferences, on the External Encryptors page.")
                .arg(m_encryptor->currentText()));
    });
    // The list was filled before the signal was connected, so the automatic selection of the first
    // entry went unnoticed; this call shows its description.
    ShowDescription();
}

void TEncryptionPage::ShowDescription()
{
    // Find gives null when no encryptor has this name, and the label is then cleared so that no
    // old description remains.
    const settings::TEncryptorDefinition *e = settings::ExternalEncryptors().Find(m_encryptor->currentText());
    m_description->setText(e ? e->Commands.Description : QString());
}

void TEncryptionPage::Load(const TTask &task)
{
    TTaskPropPage::Load(task);
    const int at = m_encryptor->findText(task.CryptType, Qt::MatchExactly);
    // An unknown name selects the first entry, and an empty list gives -1. With three entries and
    // a match at the last, the index is 2; without a match it is 0.
    m_encryptor->setCurrentIndex(at >= 0 ? at : (m_encryptor->count() > 0 ? 0 : -1));
    m_password->setText(task.CryptPassword);
    // Both entries get the stored password, so PasswordsDiffer is false until the user edits one
    // of them.
    m_confirm->setText(task.CryptPassword);
}

void TEncryptionPage::Store(TTask &task) const
{
    TTaskPropPage::Store(task);
    // No selection is stored as an empty name.
    task.CryptType = m_encryptor->currentIndex() < 0 ? QString() : m_encryptor->currentText();
    // Only the first entry is saved, without a comparison; a caller that wants them equal has to
    // ask PasswordsDiffer beforehand.
    task.CryptPassword = m_password->text();
}

bool TEncryptionPage::CryptUse() const { return m_use->isChecked(); }
bool TEncryptionPage::PasswordsDiffer() const { return m_password->text() != m_confirm->text(); }
bool TEncryptionPage::PasswordEmpty() const { return m_password->text().isEmpty(); }

void TEncryptionPage::ApplyState(const TPropState &state)
{
    // The check box depends on the kind of task and the other controls on CryptOn, so the two are
    // enabled separately.
    m_use->setEnabled(state.BackupOrMove());
    // The list type is spelled out because the compiler cannot deduce one type from pointers to
    // different widget classes.
    for (QWidget *w : std::initializer_list<QWidget *>{m_label, m_encryptor, m_settings, m_description,
                                                       m_passwordLabel, m_password, m_confirm})
        w->setEnabled(state.CryptOn());
}
