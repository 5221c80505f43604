/*
 * Lets the user replace the default task password, with the change held back behind a check box
 * that Load clears. Load keeps the stored password in m_stored; Check compares the typed current
 * password with it and the two new entries with each other. Store does not repeat these tests, so
 * Check must have passed before it runs. The reminder phrase is bound like a plain text setting
 * and is saved whether or not the box is ticked.
 */
#include "backup/shell/prefs/gui/PasswordPrefsPage.h"

#include "common/Language.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

TPasswordPrefsPage::TPasswordPrefsPage(QWidget *parent)
    : TPrefsPage(LangStr(QStringLiteral("Task Password"), QStringLiteral("strTaskPropAdvancedTaskPassword")),
                 "passwordPage", parent)
{
    Body()->addWidget(Note(tr("Tasks that use the default password can be edited only after it is entered; "
                              "running them needs no password. An empty password lets anyone change them.")));
    m_change = Named(new QCheckBox(tr("&Change the default password"), this), "passwordChange");
    Body()->addWidget(m_change);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setContentsMargins(20, 0, 0, 0);
    m_current = Named(new QLineEdit(this), "passwordCurrent");
    m_new = Named(new QLineEdit(this), "passwordNew");
    m_confirm = Named(new QLineEdit(this), "passwordConfirm");
    for (QLineEdit *e : {m_current, m_new, m_confirm})
        e->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Current password:"), m_current);
    form->addRow(tr("New password:"), m_new);
    form->addRow(tr("Confirm new password:"), m_confirm);
    m_reminder = Named(new QLineEdit(this), "passwordReminder");
    m_reminder->setPlaceholderText(tr("shown if you forget the password"));
    form->addRow(tr("Reminder phrase:"), m_reminder);
    Body()->addLayout(form);
    Body()->addStretch(1);
    BindText(m_reminder, SETTING(PasswordReminder));
    connect(m_change, &QCheckBox::toggled, this, &TPasswordPrefsPage::ShowState);
}

void TPasswordPrefsPage::ShowState()
{
    const bool on = m_change->isChecked();
    // With no password stored there is nothing to confirm, so the current field stays disabled and
    // Check skips it too.
    m_current->setEnabled(on && !m_stored.isEmpty());
    m_new->setEnabled(on);
    m_confirm->setEnabled(on);
}

void TPasswordPrefsPage::Load(const TSettings &settings)
{
    TPrefsPage::Load(settings);
    // Must be set before ShowState runs, since that decides from m_stored whether the current
    // field is enabled.
    m_stored = settings.Password.get();
    m_change->setChecked(false);
    for (QLineEdit *e : {m_current, m_new, m_confirm})
        e->clear();
    m_current->setPlaceholderText(m_stored.isEmpty() ? tr("(no password set)") : QString());
    ShowState();
}

void TPasswordPrefsPage::Store(TSettings &settings) const
{
    TPrefsPage::Store(settings);
    // An unticked box leaves the password in the settings copy untouched. A ticked box with both
    // new fields empty stores an empty text, which removes the password.
    if (m_change->isChecked())
        settings.Password = m_new->text();
}

bool TPasswordPrefsPage::Check(QString *why, QWidget **focus) const
{
    if (!m_change->isChecked())
        return true;
    if (!m_stored.isEmpty() && m_current->text() != m_stored) {
        *why = tr("The current password is not correct. Please enter the current password to change it.");
        *focus = m_current;
        return false;
    }
    // Two empty entries match, so removal passes here once the current password has been accepted.
    if (m_new->text() != m_confirm->text()) {
        *why = tr("The two password entries do not match. Please reenter the new password.");
        *focus = m_new;
        return false;
    }
    return true;
}
