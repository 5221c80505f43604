/*
 * Edits how a task compresses its files. Switch, level and archive name go through the base class
 * bindings; archiver, archive mode and password are carried by hand in Load and Store. Row 0 of
 * the archiver list stands for the built-in compressor throughout, and the rows after it for the
 * external ones. ApplyState sets what is enabled, and ApplyArchiveName keeps the archive name's
 * extension in step with the chosen archiver.
 */
#include "backup/shell/taskprop/gui/CompressionPage.h"

#include "backup/execution/SettingsCompressors.h"
#include "backup/shell/taskprop/TaskPropRules.h"
#include "common/Language.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

namespace {
QString BuiltInCaption() { return QObject::tr("Built-in ZIP compressor (WinZIP, PkZIP compatible)"); }
} // namespace

TCompressionPage::TCompressionPage(QWidget *parent)
    : TTaskPropPage(LangStr(QStringLiteral("Compression"), QStringLiteral("strTaskPropCompression")), parent)
{
    m_use = Named(new QCheckBox(tr("Use compression"), this), "compressUse");
    Body()->addWidget(m_use);
    auto *grid = new QGridLayout;
    grid->setColumnMinimumWidth(0, 20);
    m_archiverLabel = new QLabel(tr("Archiver:"), this);
    m_archiver = Named(new QComboBox(this), "archiver");
    m_settings = Named(new QPushButton(tr("Settings..."), this), "archiverSettings");
    m_levelLabel = new QLabel(tr("Compression level:"), this);
    m_level = Named(new QSpinBox(this), "compressLevel");
    m_level->setRange(0, 9);
    m_separate =
        Named(new QRadioButton(tr("Compress each file in a separate archive"), this), "compressSeparate");
    m_single =
        Named(new QRadioButton(tr("Compress all files into a single archive:"), this), "compressSingle");
    m_nameLabel = new QLabel(tr("Archive name:"), this);
    m_archiveName = Named(new QLineEdit(this), "archiveName");
    m_nameNote = Note(tr("The extension follows the archiver; folder-name variables may be used."));
    m_passwordLabel = new QLabel(tr("Archive password:"), this);
    m_password = Named(new QLineEdit(this), "compressPassword");
    m_confirm = Named(new QLineEdit(this), "compressPassword2");
    for (QLineEdit *e : {m_password, m_confirm})
        e->setEchoMode(QLineEdit::Password);
    m_confirm->setPlaceholderText(tr("Confirm password"));
    grid->addWidget(m_archiverLabel, 0, 1);
    grid->addWidget(m_archiver, 0, 2);
    grid->addWidget(m_settings, 0, 3);
    grid->addWidget(m_levelLabel, 1, 1);
    grid->addWidget(m_level, 1, 2, Qt::AlignLeft);
    grid->addWidget(m_separate, 2, 1, 1, 3);
    grid->addWidget(m_single, 3, 1, 1, 3);
    grid->addWidget(m_nameLabel, 4, 1);
    grid->addWidget(m_archiveName, 4, 2, 1, 2);
    grid->addWidget(m_nameNote, 5, 2, 1, 2);
    grid->addWidget(m_passwordLabel, 6, 1);
    grid->addWidget(m_password, 6, 2, 1, 2);
    grid->addWidget(m_confirm, 7, 2, 1, 2);
    grid->setColumnStretch(2, 1);
    Body()->addLayout(grid);
    Body()->addStretch(1);

    // The built-in entry must come first, since the other methods tell it from external archivers
    // by index 0. The external ones are read once here, so a list changed later does not show on a
    // page that already exists.
    m_archiver->addItem(BuiltInCaption());
    const settings::TExternalCompressors &list = settings::ExternalCompressors();
    for (int i = 0; i < list.Count(); ++i)
        m_archiver->addItem(list.Item(i).Commands.Name);

    BindCheck(m_use, TASK_FIELD(CompressUse));
    BindSpin(m_level, TASK_FIELD(CompressLevel));
    BindText(m_archiveName, TASK_FIELD(CompressFilename));
    // ApplyState depends on these three controls: the switch, the single-archive choice and the
    // archiver.
    Governs(m_use);
    Governs(m_single);
    Governs(m_archiver);
    connect(m_settings, &QPushButton::clicked, this, [this] {
        QMessageBox::information(
            this, LangStr(QStringLiteral("Information"), QStringLiteral("strInformation")),
            tr("The commands of \"%1\" are set in Preferences, on the External Compressors page.")
                .arg(m_archiver->currentText()));
    });
}

void TCompressionPage::Load(const TTask &task)
{
    TTaskPropPage::Load(task);
    // The stored "BUILTIN" is not the caption of row 0, so the search does not match that row. A
    // name that is not found gives -1, which falls back to row 0.
    const int at = m_archiver->findText(task.CompressType, Qt::MatchExactly);
    m_archiver->setCurrentIndex(at > 0 ? at : 0);
    (task.CompressSeparate ? m_separate : m_single)->setChecked(true);
    // Both boxes get the stored password, so PasswordsDiffer stays false until one of them is
    // edited.
    m_password->setText(task.CompressPassword);
    m_confirm->setText(task.CompressPassword);
}

void TCompressionPage::Store(TTask &task) const
{
    TTaskPropPage::Store(task);
    // Row 0 is stored as a fixed word because its caption is translated; an external archiver is
    // stored by its name, the same text Load searches for.
    task.CompressType =
        m_archiver->currentIndex() <= 0 ? QStringLiteral("BUILTIN") : m_archiver->currentText();
    // The radio buttons exclude each other, so reading one is enough.
    task.CompressSeparate = m_separate->isChecked();
    // Takes the first box without comparing it with the confirmation; a caller that cares asks
    // PasswordsDiffer beforehand.
    task.CompressPassword = m_password->text();
}

bool TCompressionPage::CompressUse() const { return m_use->isChecked(); }

bool TCompressionPage::PasswordsDiffer() const { return m_password->text() != m_confirm->text(); }

void TCompressionPage::ApplyState(const TPropState &state)
{
    // The switch depends on the kind of task alone, not on whether compression is on; otherwise it
    // could not be turned on again once cleared.
    m_use->setEnabled(state.BackupOrMove());
    const bool on = state.CompressOn();
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_archiverLabel, m_archiver, m_levelLabel, m_level, m_separate,
                                          m_single, m_passwordLabel, m_password, m_confirm})
        w->setEnabled(on);
    // The archive name matters only when all files go into one archive.
    const bool named = on && m_single->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{m_nameLabel, m_archiveName, m_nameNote})
        w->setEnabled(named);
    // The button's message speaks of an external archiver's commands, so it stays disabled for the
    // built-in row.
    m_settings->setEnabled(on && m_archiver->currentIndex() > 0);
}

// With the built-in archiver, the task name "Docs" and an empty box, the result is "Docs.zip".
// After a switch to an archiver whose extension is "rar", that text no longer fits and becomes
// "Docs.rar". A typed name such as "mine.zip" stays as long as its extension fits, and is
// otherwise replaced by one built from the task name.
void TCompressionPage::ApplyArchiveName(const QString &taskName)
{
    // Without a selected row there is no extension to apply.
    if (m_archiver->currentIndex() < 0)
        return;
    const QString ext = m_archiver->currentIndex() == 0
                            ? QStringLiteral("zip")
                            : settings::ExternalCompressors().ExtensionFor(m_archiver->currentText());
    const QString name = TTaskPropRules::ArchiveName(m_archiveName->text(), taskName, ext);
    // Setting the text moves the cursor to the end, and an unchanged name should not disturb
    // someone typing in the box.
    if (name != m_archiveName->text())
        m_archiveName->setText(name);
}
