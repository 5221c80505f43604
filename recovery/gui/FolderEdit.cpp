/*
 * Combines an editable folder name with a directory chooser that starts from the text typed so
 * far.
 */
#include "recovery/gui/FolderEdit.h"

#include "common/Language.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

TFolderEdit::TFolderEdit(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(this);
    auto *browse = new QPushButton(LangStr("Browse...", "strBrowse"), this);
    layout->addWidget(m_edit, 1);
    layout->addWidget(browse);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(this, QString(), m_edit->text());
        // Cancelling returns an empty name and keeps the old text. "/data/out" becomes
        // "/data/out/", while "/" stays as it is.
        if (!chosen.isEmpty())
            m_edit->setText(chosen.endsWith(QLatin1Char('/')) ? chosen : chosen + QLatin1Char('/'));
    });
}
