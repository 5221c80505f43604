/*
 * Builds a modal-style find form and hands its choices back through getters; it does no searching
 * itself. The caller puts in the previous text with SetText(), runs the dialog, and reads the
 * text, case option and direction after it is accepted. Cancel rejects it.
 */
#include "backup/shell/gui/LogFindDialog.h"

#include "common/gui/TranslateForm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TLogFindDialog::TLogFindDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("LogFindDialog"));
    setWindowTitle(QStringLiteral("Find"));
    m_text = new QLineEdit;
    m_text->setObjectName(QStringLiteral("FindText"));
    auto *label = new QLabel(QStringLiteral("Fi&nd what:"));
    label->setBuddy(m_text);
    m_case = new QCheckBox(QStringLiteral("Match &case"));
    m_word = new QCheckBox(QStringLiteral("Match &whole word only"));
    auto *dirBox = new QGroupBox(QStringLiteral("Direction"));
    auto *up = new QRadioButton(QStringLiteral("&Up"));
    m_down = new QRadioButton(QStringLiteral("&Down"));
    // Down is the initial choice. The two buttons exclude each other inside the group box, so
    // Down() returning false means up, and only this button needs a member.
    m_down->setChecked(true);
    auto *dirLay = new QHBoxLayout(dirBox);
    dirLay->addWidget(up);
    dirLay->addWidget(m_down);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    QPushButton *find = buttons->addButton(QStringLiteral("&Find Next"), QDialogButtonBox::AcceptRole);
    find->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_text, 1);
    auto *opts = new QHBoxLayout;
    auto *checks = new QVBoxLayout;
    checks->addWidget(m_case);
    checks->addWidget(m_word);
    opts->addLayout(checks);
    opts->addWidget(dirBox);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(row);
    lay->addLayout(opts);
    lay->addWidget(buttons);
    // Runs last, when the layouts have made every widget a descendant of the dialog.
    TranslateForm(this);
}

void TLogFindDialog::SetText(const QString &text)
{
    m_text->setText(text);
    // The old text is selected so that typing replaces it at once.
    m_text->selectAll();
}
QString TLogFindDialog::Text() const { return m_text->text(); }
bool TLogFindDialog::MatchCase() const { return m_case->isChecked(); }
bool TLogFindDialog::Down() const { return m_down->isChecked(); }
