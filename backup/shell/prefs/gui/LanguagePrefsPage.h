#pragma once
// "Interface Language": English or one of the language files in the program's resource
// folder. On OK the chosen file is loaded and every open window takes the new texts.

#include "backup/shell/prefs/gui/PrefsPage.h"

#include "common/Language.h"

class QListWidget;

class TLanguagePrefsPage : public TPrefsPage
{
    Q_OBJECT
public:
    explicit TLanguagePrefsPage(QWidget *parent = nullptr);
    void Load(const TSettings &settings) override;
    void Store(TSettings &settings) const override;
    bool Apply(QString *why) override;

    QListWidget *List() const { return m_list; }

private:
    QListWidget *m_list;
    QList<TLanguageEntry> m_entries;
    int m_opened = 0;
    QString m_language; // the setting when the page was loaded
};
