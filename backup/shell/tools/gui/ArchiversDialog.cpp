/*
 * Puts the archiver and encryptor list editors on two tabs under one OK and Cancel. The editors
 * fill themselves when constructed and hold the user's changes; OK calls Save on each, archivers
 * first. Cancel simply closes the dialog without saving.
 */
#include "backup/shell/tools/gui/ArchiversDialog.h"

#include "backup/shell/tools/gui/CompressorListEditor.h"
#include "backup/shell/tools/gui/EncryptorListEditor.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>
#include <QVBoxLayout>

TArchiversDialog::TArchiversDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TArchiversDialog"));
    setWindowTitle(QStringLiteral("Archivers and Encryptors"));
    m_compressors = new TCompressorListEditor;
    m_encryptors = new TEncryptorListEditor;
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("ArchiverTabs"));
    m_tabs->addTab(m_compressors, QStringLiteral("Archivers"));
    m_tabs->addTab(m_encryptors, QStringLiteral("Encryptors"));
    auto *note = new QLabel(
        QStringLiteral("Command-line programs that tasks can compress and encrypt with. "
                       "Placeholders: %%A archive, %%L list file, %%F one file, %%P password, "
                       "%%S level switch (archivers) or source file (encryptors), %%D target file."));
    note->setObjectName(QStringLiteral("ArchiversNote"));
    note->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // QDialog::accept is virtual, so OK reaches the override below.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(note);
    lay->addWidget(m_tabs, 1);
    lay->addWidget(buttons);
    resize(760, 440);
}

void TArchiversDialog::accept()
{
    QString error;
    // The second Save is not tried once the first has refused. The dialog then stays open with the
    // edits intact, and the user can press OK again later.
    if (!m_compressors->Save(&error) || !m_encryptors->Save(&error)) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), error, QMessageBox::Ok, this);
        box.exec();
        return;
    }
    QDialog::accept();
}
