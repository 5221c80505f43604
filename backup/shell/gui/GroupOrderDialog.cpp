/*
 * Lets the user rearrange a list of group names and returns the result as plain texts. The list
 * widget is the one place where the order is kept: the buttons and dragging both change its rows,
 * and Order reads them from top to bottom. Nothing is stored here, so the caller has to fetch
 * Order once the dialog is accepted.
 */
#include "backup/shell/gui/GroupOrderDialog.h"

#include "common/gui/TranslateForm.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TGroupOrderDialog::TGroupOrderDialog(const QStringList &groups, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("GroupOrderDialog"));
    setWindowTitle(QStringLiteral("Task Groups Order"));
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("GroupList"));
    m_list->addItems(groups);
    // Dragging moves the rows of this list itself, so Order sees the new sequence without further
    // code.
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    // Gives the buttons a row to work on from the start; with no groups there is still no current
    // row.
    m_list->setCurrentRow(0);
    auto *up = new QPushButton(QStringLiteral("Move &Up"));
    auto *down = new QPushButton(QStringLiteral("Move &Down"));
    up->setObjectName(QStringLiteral("MoveUp"));
    down->setObjectName(QStringLiteral("MoveDown"));
    connect(up, &QPushButton::clicked, this, [this] { MoveCurrent(-1); });
    connect(down, &QPushButton::clicked, this, [this] { MoveCurrent(1); });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *side = new QVBoxLayout;
    side->addWidget(up);
    side->addWidget(down);
    side->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(side);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(buttons);
    TranslateForm(this);
}

QStringList TGroupOrderDialog::Order() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        out << m_list->item(i)->text();
    return out;
}

// Ignores a move without a current row or past either end, such as Up on row 0, where `to` is -1.
void TGroupOrderDialog::MoveCurrent(int step)
{
    const int row = m_list->currentRow();
    const int to = row + step;
    if (row < 0 || to < 0 || to >= m_list->count())
        return;
    // The item is out of the list before it goes in at `to`, so row 0 of A, B moved by 1 gives B,
    // A.
    m_list->insertItem(to, m_list->takeItem(row));
    // Keeps the moved group current, so that the next click moves it further.
    m_list->setCurrentRow(to);
}
