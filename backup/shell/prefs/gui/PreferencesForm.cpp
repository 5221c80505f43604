/*
 * Runs the Preferences dialog: it builds the pages, loads them from the program's settings and
 * carries the edits back on OK. The navigator list, the stack and m_pages share one index, and
 * choosing a list row is what switches the stack. OnOk goes in fixed phases: check the pages,
 * store into a copy, save, then apply. A refused value or a failed save ends it early with the
 * dialog still open, while a failed apply only gives a warning.
 */
#include "backup/shell/prefs/gui/PreferencesForm.h"

#include "backup/config/Settings.h"
#include "backup/shell/prefs/gui/AdvancedPrefsPage.h"
#include "backup/shell/prefs/gui/AlertsPrefsPage.h"
#include "backup/shell/prefs/gui/EmailPrefsPage.h"
#include "backup/shell/prefs/gui/LanguagePrefsPage.h"
#include "backup/shell/prefs/gui/LogDisplayPrefsPage.h"
#include "backup/shell/prefs/gui/LogPrefsPage.h"
#include "backup/shell/prefs/gui/PasswordPrefsPage.h"
#include "backup/shell/prefs/gui/StartupPrefsPage.h"
#include "backup/shell/prefs/gui/TaskDefaultsPrefsPage.h"
#include "common/Language.h"
#include "common/gui/TranslateForm.h"
#include "platform/Paths.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Object name of the page shown at the last successful OK; empty until then, which leaves the
// first page selected.
QString g_rememberedPage;
} // namespace

QString TPreferencesForm::RememberedPage() { return g_rememberedPage; }

TPreferencesForm::TPreferencesForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PrefsForm"));
    setWindowTitle(tr("Preferences"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("navigator"));
    m_list->setAccessibleName(tr("Preference pages"));
    m_stack = new QStackedWidget(this);
    row->addWidget(m_list);
    row->addWidget(m_stack, 1);
    layout->addLayout(row, 1);
    auto *buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    buttons->button(QDialogButtonBox::Help)
        ->setIcon(QIcon::fromTheme(QStringLiteral("help-contents"),
                                   style()->standardIcon(QStyle::SP_MessageBoxQuestion)));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TPreferencesForm::OnOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(platform::resourceFolder(QStringLiteral("brackenhold"))
                                                      + QStringLiteral("help/index.html")));
    });

    // The pages must exist before the width is measured, the settings are loaded and a row is
    // selected.
    BuildPages();
    int widest = 0;
    for (int i = 0; i < m_list->count(); ++i)
        widest = qMax(widest, m_list->fontMetrics().horizontalAdvance(m_list->item(i)->text()));
    // The list gets a fixed width from its longest caption plus 40 pixels of room; a caption 120
    // wide gives 160.
    m_list->setFixedWidth(widest + 40);
    // From here on the list drives the stack, so code that changes the page sets the list row and
    // not the stack index.
    connect(m_list, &QListWidget::currentRowChanged, m_stack, &QStackedWidget::setCurrentIndex);
    for (TPrefsPage *page : m_pages)
        page->Load(Settings());
    m_list->setCurrentRow(0);
    // Selected after row 0, so a remembered name that matches no page leaves the first one
    // showing.
    if (!g_rememberedPage.isEmpty())
        SelectPage(g_rememberedPage);
    TranslateForm(this);
    // Pages scroll when the window is made small, but the list and a page stay usable.
    setMinimumSize(m_list->width() + 420, 360);
    resize(920, 690);
}

void TPreferencesForm::BuildPages()
{
    AddPage(new TStartupPrefsPage);
    AddPage(new TTaskDefaultsPrefsPage);
    AddPage(new TPasswordPrefsPage);
    AddPage(new TLogPrefsPage);
    AddPage(new TLogDisplayPrefsPage);
    AddPage(new TAlertsPrefsPage);
    AddPage(new TEmailPrefsPage);
    AddPage(new TLanguagePrefsPage);
    AddPage(new TAdvancedPrefsPage);
}

void TPreferencesForm::AddPage(TPrefsPage *page)
{
    // The same position is used in m_pages, the stack and the list, so a page must be added to all
    // three together.
    m_pages.push_back(page);
    auto *scroll = new QScrollArea(m_stack);
    // The scroll area takes ownership of the page, which is created without a parent; m_pages
    // holds plain pointers and deletes nothing.
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(scroll);
    auto *item = new QListWidgetItem(page->Heading(), m_list);
    // The object name is kept with the row, apart from the caption, which is text for the user.
    item->setData(Qt::UserRole, page->objectName());
}

void TPreferencesForm::SelectPage(const QString &name)
{
    // An unknown name ends the loop without a change, so the current page stays.
    for (int i = 0; i < int(m_pages.size()); ++i)
        if (m_pages[size_t(i)]->objectName() == name) {
            m_list->setCurrentRow(i);
            return;
        }
}

TPrefsPage *TPreferencesForm::CurrentPage() const
{
    const int row = m_stack->currentIndex();
    // The stack reports -1 when it is empty, which gives a null pointer here.
    return row >= 0 && row < int(m_pages.size()) ? m_pages[size_t(row)] : nullptr;
}

void TPreferencesForm::Fail(TPrefsPage *page, QWidget *focus, const QString &text)
{
    // The page is brought up and the field focused before the message box opens, so the user sees
    // the place at fault behind it.
    SelectPage(page->objectName());
    if (focus)
        focus->setFocus();
    QMessageBox::critical(this, LangStr(QStringLiteral("Error"), QStringLiteral("strError")), text);
}

void TPreferencesForm::OnOk()
{
    // The first refusal ends OnOk before a page has stored anything, so one bad value leaves the
    // settings untouched.
    for (TPrefsPage *page : m_pages) {
        QString why;
        QWidget *focus = nullptr;
        if (!page->Check(&why, &focus))
            return Fail(page, focus, why);
    }
    // The pages write into a copy of the settings as they are now; the program's settings
    // take the copy only when it is saved, and go back when the save fails.
    TSettings before;
    // Kept apart from the edited copy so that a failed save has something to go back to.
    before.Assign(Settings());
    TSettings edited;
    edited.Assign(Settings());
    for (TPrefsPage *page : m_pages)
        page->Store(edited);
    // SaveSettings takes no settings object, so the edits must be in the program's settings before
    // it is called.
    Settings().Assign(edited);
    QString error;
    if (!SaveSettings(&error)) {
        Settings().Assign(before);
        // Assign brings back only the settings object; Revert lets the pages take back what their
        // Store changed outside it.
        for (TPrefsPage *page : m_pages)
            page->Revert();
        QMessageBox::critical(this, LangStr(QStringLiteral("Error"), QStringLiteral("strError")),
                              tr("The settings could not be saved; nothing was changed.\n\n%1").arg(error));
        return;
    }
    QStringList failures;
    // Apply runs only after a successful save. A failure is collected and the loop goes on, so one
    // page cannot keep the others from applying.
    for (TPrefsPage *page : m_pages) {
        QString why;
        if (!page->Apply(&why))
            failures << why;
    }
    if (!failures.isEmpty())
        QMessageBox::warning(this, LangStr(QStringLiteral("Warning!"), QStringLiteral("strWarning")),
                             tr("The settings were saved, but:\n%1").arg(failures.join(QLatin1Char('\n'))));
    // Reached only when the save worked, so Cancel and a failed save keep the page remembered
    // before.
    if (const TPrefsPage *page = CurrentPage())
        g_rememberedPage = page->objectName();
    accept();
}

bool TPreferencesForm::Edit(QWidget *parent, const QString &page)
{
    TPreferencesForm form(parent);
    // Runs after the constructor has selected the remembered page, so a page asked for by the
    // caller wins.
    if (!page.isEmpty())
        form.SelectPage(page);
    return form.exec() == QDialog::Accepted;
}
