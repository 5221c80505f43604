/*
 * Asks for the target folder of a recovery and whether to keep the folder structure. The
 * constructor puts the caller's suggestions into the widgets, and OK is switched off while the
 * edited folder is blank. After the dialog was accepted, the caller reads the choices with
 * Folder() and KeepStructure().
 */
#include "recovery/gui/RecoverDialog.h"

#include "recovery/gui/FolderEdit.h"

#include "common/Language.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TRecoverDialog::TRecoverDialog(const QString &folder, bool keepStructure, bool offerKeepStructure,
                               QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(LangStr("Recover", "strRecoverCaption"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(LangStr("Folder where the recovered files will be saved:", "strRecoverFolder")));
    auto *row = new TFolderEdit(this);
    // The edit belongs to the folder row; only a pointer is kept here, to read the text and watch
    // its changes.
    m_folder = row->Edit();
    m_folder->setText(folder);
    layout->addWidget(row);
    auto *note = new QLabel(
        LangStr("Attention: Never try to save recovered files on the same logical disk where they "
                "have been located, or you may obtain unpredictable results and lose all your data!",
                "strRecoverAttention"));
    note->setWordWrap(true);
    layout->addWidget(note);
    m_keep = new QCheckBox(LangStr("Keep folder structure", "strKeepFolderStructure"));
    m_keep->setChecked(keepStructure);
    // When the choice is not offered the box is hidden but still holds the value passed in, and
    // KeepStructure() returns that value unchanged.
    m_keep->setVisible(offerKeepStructure);
    layout->addWidget(m_keep);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_folder, &QLineEdit::textChanged, this, [this, buttons] {
        // Spaces alone count as blank, in line with the trimming in Folder().
        buttons->button(QDialogButtonBox::Ok)->setEnabled(!m_folder->text().trimmed().isEmpty());
    });
    layout->addWidget(buttons);
    // Comes last because sizeHint() needs the finished layout to give the height.
    resize(480, sizeHint().height());
}

// Outer spaces are dropped and one slash is added if missing: " /mnt/out " and "/mnt/out/" both
// give "/mnt/out/". Callers can append a file name directly.
QString TRecoverDialog::Folder() const
{
    QString f = m_folder->text().trimmed();
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

bool TRecoverDialog::KeepStructure() const { return m_keep->isChecked(); }
