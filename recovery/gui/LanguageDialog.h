#pragma once
// "Select your language": the first start's choice of the interface language.

#include "common/Language.h"

#include <QDialog>

class QListWidget;

class TLanguageDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TLanguageDialog(QWidget *parent = nullptr);

    // Shows the dialog when there is a language to choose; returns the new GlobalLanguage.
    static QString Ask(const QString &current, QWidget *parent = nullptr);
    QListWidget *List() const { return m_list; }
    const QList<TLanguageEntry> &Entries() const { return m_entries; }

private:
    QListWidget *m_list;
    QList<TLanguageEntry> m_entries;
};
