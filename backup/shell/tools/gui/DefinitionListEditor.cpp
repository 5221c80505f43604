/*
 * Provides the list, buttons and edit flow shared by the definition editors, while the subclass
 * owns the definitions. Add, Edit, Delete and Restore Defaults follow one path: change the
 * definitions, mark the editor modified, then rebuild the list from them. Store is called only
 * from Save, which refuses while a task is running. The constructor leaves the list empty for the
 * subclass to fill.
 */
#include "backup/shell/tools/gui/DefinitionListEditor.h"

#include "backup/execution/TaskThread.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TDefinitionListEditor::TDefinitionListEditor(const QString &objectName, const QStringList &columns,
                                             QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    m_list = new QTreeWidget;
    m_list->setObjectName(objectName + QStringLiteral("List"));
    m_list->setAccessibleName(objectName);
    m_list->setHeaderLabels(columns);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->header()->setStretchLastSection(true);
    m_add = new QPushButton(QStringLiteral("&Add..."));
    m_edit = new QPushButton(QStringLiteral("&Edit..."));
    m_delete = new QPushButton(QStringLiteral("&Delete"));
    m_defaults = new QPushButton(QStringLiteral("&Restore Defaults"));
    m_add->setObjectName(QStringLiteral("AddButton"));
    m_edit->setObjectName(QStringLiteral("EditButton"));
    m_delete->setObjectName(QStringLiteral("DeleteButton"));
    m_defaults->setObjectName(QStringLiteral("DefaultsButton"));
    connect(m_add, &QPushButton::clicked, this, &TDefinitionListEditor::AddRow);
    connect(m_edit, &QPushButton::clicked, this, &TDefinitionListEditor::EditRow);
    connect(m_delete, &QPushButton::clicked, this, &TDefinitionListEditor::DeleteRow);
    connect(m_defaults, &QPushButton::clicked, this, [this] {
        QMessageBox box(
            QMessageBox::Question, QStringLiteral("Confirmation"),
            QStringLiteral("Replace the list by the built-in definitions? Definitions you added or "
                           "changed are lost."),
            QMessageBox::Yes | QMessageBox::No, this);
        // No is the default, so pressing Enter by reflex does not discard the user's definitions.
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() == QMessageBox::Yes)
            RestoreDefaults();
    });
    // The item passed by the signal is dropped; EditRow works on the current row.
    connect(m_list, &QTreeWidget::itemActivated, this, &TDefinitionListEditor::EditRow);
    connect(m_list, &QTreeWidget::currentItemChanged, this, &TDefinitionListEditor::UpdateButtons);

    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {m_add, m_edit, m_delete})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(m_defaults);
    auto *lay = new QHBoxLayout(this);
    lay->addWidget(m_list, 1);
    lay->addLayout(buttons);
    UpdateButtons();
}

// With no changes it succeeds at once, even while tasks run. Otherwise running tasks block it, and
// the modified flag stays set so that a later call tries again. The error pointer may be null.
bool TDefinitionListEditor::Save(QString *error)
{
    if (!m_modified)
        return true;
    if (TTaskThread::RunningTaskCount() > 0) {
        if (error)
            *error =
                QStringLiteral("The archiver and encryptor lists cannot be changed while a task is running. "
                               "Wait until the running tasks have finished, then try again.");
        return false;
    }
    Store();
    m_modified = false;
    return true;
}

// Returns -1 when no row is current. The cast is needed because indexOfTopLevelItem takes a
// non-const pointer; the item is not changed.
int TDefinitionListEditor::CurrentRow() const
{
    const QTreeWidgetItem *item = m_list->currentItem();
    return item ? m_list->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)) : -1;
}

void TDefinitionListEditor::SetCurrentRow(int row)
{
    // A row outside the list yields no item, and the selection stays as it is.
    if (QTreeWidgetItem *item = m_list->topLevelItem(row))
        m_list->setCurrentItem(item);
}

// Rebuilds every row, which loses the selection, so callers say which row to select afterwards.
void TDefinitionListEditor::Refill(int selectRow)
{
    m_list->clear();
    for (int r = 0; r < RowCount(); ++r)
        m_list->addTopLevelItem(new QTreeWidgetItem(RowTexts(r)));
    // The last column is skipped because it stretches to fill the width: with three columns, only
    // 0 and 1 are fitted.
    for (int c = 0; c + 1 < m_list->columnCount(); ++c)
        m_list->resizeColumnToContents(c);
    // The row is limited to the new size. After deleting row 3 of four, rows 0 to 2 remain and row
    // 2 is selected; after deleting row 1, the row that moved up is.
    SetCurrentRow(qBound(0, selectRow, RowCount() - 1));
    UpdateButtons();
}

void TDefinitionListEditor::MarkModified()
{
    m_modified = true;
    emit changed();
}

void TDefinitionListEditor::UpdateButtons()
{
    const bool any = CurrentRow() >= 0;
    m_edit->setEnabled(any);
    m_delete->setEnabled(any);
}

void TDefinitionListEditor::AddRow()
{
    // Row -1 asks the subclass for a new definition; false means nothing was added. Otherwise the
    // new one is expected at the end, which is the row selected below.
    if (!EditDefinition(-1))
        return;
    MarkModified();
    Refill(RowCount() - 1);
}

void TDefinitionListEditor::EditRow()
{
    const int row = CurrentRow();
    if (row < 0 || !EditDefinition(row))
        return;
    MarkModified();
    Refill(row);
}

void TDefinitionListEditor::DeleteRow()
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmation"),
                    QStringLiteral("Do you really want to delete \"%1\"? Tasks that use it fall back to the "
                                   "built-in default.")
                        .arg(RowName(row)),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes)
        return;
    RemoveDefinition(row);
    MarkModified();
    Refill(row);
}

// Asks nothing itself. The confirmation belongs to the button's handler, so a direct call replaces
// the list at once.
void TDefinitionListEditor::RestoreDefaults()
{
    UseDefaults();
    MarkModified();
    Refill(0);
}
