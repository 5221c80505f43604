/*
 * Lets the user press a key combination and keeps it as the task's 16-bit hot key code, where 0
 * means none. THotKeyCode converts both ways: SetCode turns a code into a key sequence, Code()
 * turns the sequence back. The code is not cached, so Store and the validity text both work from
 * what the edit holds.
 */
#include "backup/shell/taskprop/gui/HotKeyPage.h"

#include "backup/shell/taskprop/HotKeyCode.h"
#include "common/Language.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>

THotKeyPage::THotKeyPage(QWidget *parent)
    : TTaskPropPage(LangStr(QStringLiteral("Hot Key"), QStringLiteral("strTaskPropAutorunHotKey")), parent)
{
    Body()->addWidget(new QLabel(tr("Press the key combination that starts the Task:"), this));
    auto *row = new QHBoxLayout;
    m_edit = Named(new QKeySequenceEdit(this), "hotKey");
    auto *reset = Named(new QPushButton(tr("Reset to 'None'"), this), "hotKeyReset");
    row->addWidget(m_edit, 1);
    row->addWidget(reset);
    Body()->addLayout(row);
    m_validity = Named(new QLabel(this), "hotKeyValidity");
    Body()->addWidget(m_validity);
    auto *front = Named(new QCheckBox(tr("Bring the main program window to front"), this), "hotKeyFront");
    Body()->addWidget(front);
    Body()->addStretch(1);
    BindCheck(front, TASK_FIELD(HotKeyBringToFront));
    connect(reset, &QPushButton::clicked, this, [this] { SetCode(0); });
    connect(m_edit, &QKeySequenceEdit::keySequenceChanged, this, &THotKeyPage::ShowValidity);
}

uint16_t THotKeyPage::Code() const
{
    const QKeySequence seq = m_edit->keySequence();
    // A key sequence edit can hold several combinations in a row, but only the first counts:
    // "Ctrl+K, Ctrl+F" gives the code of Ctrl+K. The empty case is tested before the first one is
    // read.
    return seq.isEmpty() ? 0 : THotKeyCode::FromKeys(seq[0]);
}

void THotKeyPage::SetCode(uint16_t code)
{
    const QKeyCombination keys = THotKeyCode::ToKeys(code);
    m_edit->setKeySequence(code == 0 || keys.key() == Qt::Key_unknown ? QKeySequence() : QKeySequence(keys));
    // The edit sends no change signal when it already holds the same sequence, as when code 0 is
    // loaded into an empty field, so the text is refreshed here explicitly.
    ShowValidity();
}

QString THotKeyPage::Validity() const { return m_validity->text(); }

void THotKeyPage::ShowValidity() { m_validity->setText(THotKeyCode::ValidityText(Code())); }

void THotKeyPage::Load(const TTask &task)
{
    TTaskPropPage::Load(task);
    SetCode(task.HotKey);
}

void THotKeyPage::Store(TTask &task) const
{
    TTaskPropPage::Store(task);
    task.HotKey = Code();
}
