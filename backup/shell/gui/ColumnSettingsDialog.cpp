/*
 * Lets the user tick and reorder the task list's columns. The list widget holds the working state:
 * SetOrder fills it from column numbers, MoveCurrent shifts a row and Order reads the ticked rows
 * back. The setting is parsed once in the constructor and written once in accept, so nothing is
 * stored while the user is still choosing. Row changes in the list drive the state of the Up and
 * Down buttons.
 */
#include "backup/shell/gui/ColumnSettingsDialog.h"

#include "backup/config/Settings.h"
#include "backup/shell/gui/TaskColumnOrder.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TColumnSettingsDialog::TColumnSettingsDialog(const QStringList &captions, QWidget *parent)
    : QDialog(parent)
    , m_captions(captions)
{
    setObjectName(QStringLiteral("TColumnSettingsDialog"));
    setWindowTitle(QStringLiteral("Columns"));
    auto *intro = new QLabel(
        QStringLiteral("Tick the columns the task list shows and put them in the order you want."));
    intro->setWordWrap(true);
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("ColumnList"));
    m_list->setAccessibleName(QStringLiteral("Columns"));
    intro->setBuddy(m_list);
    m_up = new QPushButton(QStringLiteral("Move &Up"));
    m_up->setObjectName(QStringLiteral("MoveUp"));
    m_down = new QPushButton(QStringLiteral("Move &Down"));
    m_down->setObjectName(QStringLiteral("MoveDown"));
    auto *reset = new QPushButton(QStringLiteral("&Reset"));
    reset->setObjectName(QStringLiteral("ResetColumns"));
    connect(m_up, &QPushButton::clicked, this, [this] { MoveCurrent(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { MoveCurrent(1); });
    connect(reset, &QPushButton::clicked, this, [this] { SetOrder(TTaskColumnOrder::Default()); });
    // Connected before SetOrder runs below, so that its setCurrentRow(0) also gives the two
    // buttons their first state.
    connect(m_list, &QListWidget::currentRowChanged, this, &TColumnSettingsDialog::UpdateButtons);

    auto *side = new QVBoxLayout;
    side->addWidget(m_up);
    side->addWidget(m_down);
    side->addStretch(1);
    side->addWidget(reset);
    auto *row = new QHBoxLayout;
    row->addWidget(m_list, 1);
    row->addLayout(side);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // accept is virtual, so this connection reaches the override below, which stores the setting.
    // Cancel goes to reject and leaves the setting as it was.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(intro);
    lay->addLayout(row, 1);
    lay->addWidget(buttons);
    SetOrder(TTaskColumnOrder::Parse(Settings().ViewColumns.get()));
    resize(360, 300);
}

// Lists the columns of `order` first and ticked, then the missing ones in number order and
// unticked. With six columns, {2, 0} gives the rows 2, 0, 1, 3, 4, 5, of which the first two are
// ticked.
void TColumnSettingsDialog::SetOrder(const QList<int> &order)
{
    m_list->clear();
    QList<int> all = order;
    for (int c = 0; c < TTaskColumnOrder::ColumnCount; ++c)
        if (!all.contains(c))
            all << c;
    for (int c : all) {
        // value() yields an empty text for a number without a caption instead of reading past the
        // list.
        auto *item = new QListWidgetItem(m_captions.value(c));
        // The column number travels with the item, because after a move the row no longer tells
        // which column it is.
        item->setData(Qt::UserRole, c);
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        if (c != 0) // the task name always shows
            flags |= Qt::ItemIsUserCheckable;
        // Without the checkable flag the user cannot change the tick of column 0, but the code
        // below can still set it.
        item->setFlags(flags);
        item->setCheckState(order.contains(c) ? Qt::Checked : Qt::Unchecked);
        m_list->addItem(item);
    }
    m_list->setCurrentRow(0);
}

QList<int> TColumnSettingsDialog::Order() const
{
    QList<int> order;
    for (int r = 0; r < m_list->count(); ++r) {
        const QListWidgetItem *item = m_list->item(r);
        if (item->checkState() == Qt::Checked)
            order << item->data(Qt::UserRole).toInt();
    }
    return order;
}

// Does nothing without a current row or when the move would leave the list, so the ends do not
// wrap round.
void TColumnSettingsDialog::MoveCurrent(int step)
{
    const int row = m_list->currentRow();
    const int to = row + step;
    if (row < 0 || to < 0 || to >= m_list->count())
        return;
    // takeItem hands over the item without deleting it, so tick and column number survive. `to`
    // counts rows after the removal: moving B down in A, B, C leaves A, C, and inserting at 2
    // gives A, C, B.
    QListWidgetItem *item = m_list->takeItem(row);
    m_list->insertItem(to, item);
    // Taking the item out made another row current; this follows the moved one, so that repeated
    // clicks keep moving it.
    m_list->setCurrentRow(to);
}

void TColumnSettingsDialog::UpdateButtons()
{
    // The row is -1 when nothing is current, which disables both buttons; so does a list of one
    // row.
    const int row = m_list->currentRow();
    m_up->setEnabled(row > 0);
    m_down->setEnabled(row >= 0 && row + 1 < m_list->count());
}

void TColumnSettingsDialog::accept()
{
    Settings().ViewColumns = TTaskColumnOrder::Format(Order());
    QDialog::accept();
}
