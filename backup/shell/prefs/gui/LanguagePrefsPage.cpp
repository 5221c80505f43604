/*
 * Lists the languages with their icons and turns the selected row into the language setting. Load
 * remembers the setting and its row, Store works out the new value, and Apply switches the running
 * program. Rows of m_list and entries of m_entries share one index, so they must be filled
 * together.
 */
#include "backup/shell/prefs/gui/LanguagePrefsPage.h"

#include "backup/shell/prefs/gui/LanguageFlags.h"
#include "common/gui/TranslateForm.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

TLanguagePrefsPage::TLanguagePrefsPage(QWidget *parent)
    : TPrefsPage(tr("Interface Language"), "languagePage", parent)
{
    Body()->addWidget(Note(tr("Choose the language of menus, windows and messages:")));
    m_list = Named(new QListWidget(this), "languageList");
    m_list->setAccessibleName(tr("Interface language"));
    m_list->setIconSize(QSize(24, 16));
    Body()->addWidget(m_list, 1);
    Body()->addWidget(Named(Note(tr("NOTE: Open windows change to the new language when you press OK; texts "
                                    "that a window has already filled in (lists, messages) follow when it "
                                    "is opened again or at the next start.")),
                            "languageNote"));
}

void TLanguagePrefsPage::Load(const TSettings &settings)
{
    TPrefsPage::Load(settings);
    m_language = settings.Language.get();
    m_entries = LanguageList();
    m_list->clear();
    for (const TLanguageEntry &e : std::as_const(m_entries))
        m_list->addItem(new QListWidgetItem(TLanguageFlags::For(e.caption), e.caption));
    m_opened = LanguageListSelection(m_entries, m_language);
    m_list->setCurrentRow(m_opened);
}

void TLanguagePrefsPage::Store(TSettings &settings) const
{
    TPrefsPage::Store(settings);
    const int selected = m_list->currentRow();
    // With no new choice the loaded string goes back unchanged, whatever row it was shown as.
    if (selected == m_opened || selected < 0 || selected >= m_entries.size())
        settings.Language = m_language;
    else
        settings.Language =
            selected == 0 ? QString() : m_entries.at(selected).caption + QLatin1String(".lng");
}

bool TLanguagePrefsPage::Apply(QString *)
{
    const int selected = m_list->currentRow();
    if (selected == m_opened || selected < 0)
        return true;
    m_language = ApplyLanguageSelection(m_entries, m_opened, selected, m_language);
    // The new row becomes the starting point, so a second Apply does nothing and Store returns the
    // m_language set above.
    m_opened = selected;
    RetranslateOpenWindows();
    return true;
}
