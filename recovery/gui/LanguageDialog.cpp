/*
 * Builds a list with one row per available language and turns the chosen row into the new language
 * setting. Ask is the entry point: it creates the dialog, skips showing it when there is no
 * choice, and passes the sorted entries together with the row number to ApplyLanguageSelection.
 * Rows and entries must therefore stay in the same order.
 */
#include "recovery/gui/LanguageDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

TLanguageDialog::TLanguageDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(LangStr("Select your language", "strSelectLanguage"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(LangStr("Please select preferred language:", "strSelectLanguageLabel")));
    m_list = new QListWidget;
    m_entries = LanguageList();
    // English first, the files by name.
    std::sort(m_entries.begin() + (m_entries.isEmpty() ? 0 : 1), m_entries.end(),
              [](const TLanguageEntry &a, const TLanguageEntry &b) {
                  // Captions compare without case. The sort starts at the second entry, and the
                  // empty check keeps its start from passing the end of an empty list.
                  return a.caption.compare(b.caption, Qt::CaseInsensitive) < 0;
              });
    // Rows are added in entry order after the sort; Ask uses the row number as an index into
    // m_entries, so the widget must not be sorted on its own.
    for (const TLanguageEntry &e : m_entries) {
        auto *item = new QListWidgetItem(e.caption, m_list);
        if (e.hasFlag) {
            const QIcon flag(QStringLiteral(":/flags/") + e.caption.toLower() + QStringLiteral(".png"));
            if (!flag.isNull())
                item->setIcon(flag);
        }
    }
    m_list->setCurrentRow(0);
    layout->addWidget(m_list, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(320, 300);
}

QString TLanguageDialog::Ask(const QString &current, QWidget *parent)
{
    TLanguageDialog dialog(parent);
    if (dialog.Entries().size() < 2)
        return current; // only the built-in English: nothing to ask
    if (dialog.exec() != QDialog::Accepted)
        return current;
    // currentRow() is -1 when no row is current; the clamp turns that into 0, the first entry.
    return ApplyLanguageSelection(dialog.Entries(), -1, qMax(0, dialog.List()->currentRow()), current);
}
