/*
 * Shows the two scan ranges as radio buttons with a note under each, and converts between that
 * choice and a single flag. The main form loads the flag when it builds the page and reads it back
 * on arrival at the auto-pilot page.
 */
#include "recovery/gui/ModePage.h"

#include "common/Language.h"

#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

TModePage::TModePage(QWidget *parent)
    : TWizardPage(LangStr("Step 3 of 9: Choose sector-by-sector scan mode", "strModeTitle"), parent)
{
    m_free = new QRadioButton(LangStr("Scan free drive space only", "strScanFreeOnly"));
    m_entire = new QRadioButton(LangStr("Scan entire drive", "strScanEntireDrive"));
    auto note = [](const QString &text) {
        auto *l = new QLabel(text);
        l->setWordWrap(true);
        l->setIndent(24);
        return l;
    };
    Body()->addWidget(m_free);
    Body()->addWidget(note(LangStr("Fast: only deleted files and the unused space of the drive are searched.",
                                   "strScanFreeOnlyNote")));
    Body()->addSpacing(12);
    Body()->addWidget(m_entire);
    Body()->addWidget(
        note(LangStr("Thorough: existing files are listed too and every sector of the drive is searched, "
                     "for damaged or formatted drives.",
                     "strScanEntireDriveNote")));
    Body()->addStretch();
}

// Only ever checks a button; the other one clears itself because radio buttons with the same
// parent are exclusive.
void TModePage::Load(bool searchExisting) { (searchExisting ? m_entire : m_free)->setChecked(true); }

// True means the entire drive; with neither button checked the result is false.
bool TModePage::SearchExisting() const { return m_entire->isChecked(); }
