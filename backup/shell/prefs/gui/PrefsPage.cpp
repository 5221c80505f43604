/*
 * Supplies the defaults for a page: Load and Store run the bindings, while Check accepts and Apply
 * succeeds, so a derived page overrides only what it needs.
 */
#include "backup/shell/prefs/gui/PrefsPage.h"

TPrefsPage::TPrefsPage(const QString &heading, const char *name, QWidget *parent)
    : TPageFrame(heading, QLatin1String(name) + QLatin1String("Heading"), parent)
{
    setObjectName(QLatin1String(name));
}

void TPrefsPage::Load(const TSettings &settings) { m_bindings.Load(settings); }

void TPrefsPage::Store(TSettings &settings) const { m_bindings.Store(settings); }

bool TPrefsPage::Check(QString *, QWidget **) const { return true; }

bool TPrefsPage::Apply(QString *) { return true; }
