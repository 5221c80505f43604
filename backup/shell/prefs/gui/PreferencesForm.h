#pragma once
// The Preferences dialog: a list of pages on the left, the chosen page on the right. Every
// page edits a working copy of the program-wide settings; OK checks every page, then saves
// the copy in one transaction of the store (SaveSettings) and lets the pages apply what lies
// outside the store. Cancel leaves everything as it was.
//
// Pages are listed in BuildPages, one line each.

#include <QDialog>

#include <vector>

class QListWidget;
class QStackedWidget;
class TPrefsPage;

class TPreferencesForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPreferencesForm(QWidget *parent = nullptr);

    // Pages by their object name ("emailPage", "logDisplayPage"...).
    void SelectPage(const QString &name);
    TPrefsPage *CurrentPage() const;
    const std::vector<TPrefsPage *> &Pages() const { return m_pages; }
    template <typename P>
    P *Page() const
    {
        for (TPrefsPage *p : m_pages)
            if (auto *found = qobject_cast<P *>(p))
                return found;
        return nullptr;
    }
    QListWidget *Navigator() const { return m_list; }

    // The OK button's work; the dialog stays open (on the page at fault) when a value is
    // refused or the settings cannot be saved.
    void OnOk();

    // Opens the dialog (on `page` when given); true when it was closed with OK.
    static bool Edit(QWidget *parent, const QString &page = QString());
    // The page the dialog opens on next (program-wide, not stored).
    static QString RememberedPage();

private:
    void BuildPages();
    void AddPage(TPrefsPage *page);
    void Fail(TPrefsPage *page, QWidget *focus, const QString &text);

    QListWidget *m_list;
    QStackedWidget *m_stack;
    std::vector<TPrefsPage *> m_pages;
};
