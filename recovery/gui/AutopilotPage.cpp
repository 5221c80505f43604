/*
 * Ties two check boxes and a folder field to a shared settings object. Load() fills the widgets
 * from the settings, and Store() writes back the check boxes alone, because the folder reaches the
 * settings on every text change through the lambda set up in the constructor. The settings are
 * held by reference and must outlive the page.
 */
#include "recovery/gui/AutopilotPage.h"

#include "recovery/RecoverySettings.h"
#include "recovery/gui/FolderEdit.h"

#include "common/Language.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TAutopilotPage::TAutopilotPage(TRecoverySettings &settings, QWidget *parent)
    : TWizardPage(LangStr("Step 4 of 9: Let the computer do all the work for you!", "strAutopilotTitle"),
                  parent)
    , m_settings(settings)
{
    m_auto = new QCheckBox(LangStr("Auto-pilot:", "strAutoPilot"));
    Body()->addWidget(m_auto);
    auto *note =
        new QLabel(LangStr("Automatically recovers every file it finds to the specified target location. "
                           "The wizard runs both scans and the recovery without further questions.",
                           "strAutoPilotNote"));
    note->setWordWrap(true);
    note->setIndent(24);
    Body()->addWidget(note);
    Body()->addSpacing(12);
    Body()->addWidget(
        new QLabel(LangStr("The target folder where the recovered files will be saved:", "strTargetFolder")));
    auto *row = new TFolderEdit;
    m_folder = row->Edit();
    Body()->addWidget(row);
    m_keep = new QCheckBox(LangStr("Keep the folder structure", "strKeepTheFolderStructure"));
    Body()->addWidget(m_keep);
    Body()->addStretch();
    // Stores the folder trimmed and ending in a slash: " /mnt/out " becomes "/mnt/out/" and
    // "/mnt/out/" stays as it is. Blank text is stored as empty, since adding the slash would turn
    // it into the root folder.
    connect(m_folder, &QLineEdit::textChanged, this, [this](const QString &text) {
        QString f = text.trimmed();
        if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')))
            f += QLatin1Char('/');
        m_settings.RecoveryTargetFolder = f;
    });
}

void TAutopilotPage::Load()
{
    m_auto->setChecked(m_settings.RecoveryAutoPilot);
    // When this changes the shown text, the handler above runs and writes the folder back in its
    // trimmed, slash-ended form.
    m_folder->setText(m_settings.RecoveryTargetFolder);
    m_keep->setChecked(m_settings.RecoveryKeepFolderStructure);
}

void TAutopilotPage::Store()
{
    m_settings.RecoveryAutoPilot = m_auto->isChecked();
    m_settings.RecoveryKeepFolderStructure = m_keep->isChecked();
}
