/*
 * Edits the task's source folders in one of two modes: a single folder field, or a list in which
 * that field serves as the entry line for new rows. m_multiple holds the mode and decides which
 * widgets StoreSources reads. Load fills the widgets through ShowRows, which picks the mode from
 * the number of folders, and Store writes them back. Expand and Collapse move a folder between
 * field and list when the mode changes.
 */
#include "backup/shell/taskprop/gui/SourcePage.h"

#include "backup/shell/taskprop/TaskPropRules.h"
#include "backup/shell/taskprop/gui/FolderField.h"
#include "common/Language.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// These words are also the only record of a row's subfolders flag: AddListRow writes one of them
// into column 1, and the flag is read back by comparing that text with YesText(). Rows must
// therefore be written and read with the same wording.
QString YesText() { return LangStr(QStringLiteral("Yes"), QStringLiteral("strYes")); }
QString NoText() { return LangStr(QStringLiteral("No"), QStringLiteral("strNo")); }
} // namespace

TSourcePage::TSourcePage(QWidget *parent)
    : TTaskPropPage(LangStr(QStringLiteral("Source"), QStringLiteral("strTaskPropSource")), parent)
{
    Body()->addWidget(new QLabel(tr("Source folder:"), this));
    m_folder = Named(new TFolderField(tr("Specify source folder"), this), "sourceFolder");
    Body()->addWidget(m_folder);
    auto *row = new QHBoxLayout;
    m_subfolders = Named(new QCheckBox(tr("Include Subfolders"), this), "includeSubfolders");
    m_toggle = Named(new QPushButton(tr("Multiple Source Folders >>"), this), "multipleToggle");
    row->addWidget(m_subfolders);
    row->addStretch(1);
    row->addWidget(m_toggle);
    Body()->addLayout(row);

    m_listPanel = new QWidget(this);
    auto *panel = new QHBoxLayout(m_listPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    m_list = Named(new QTreeWidget(m_listPanel), "sourceList");
    m_list->setHeaderLabels({tr("Source Folder(s)"), tr("Inc. Subfolders")});
    m_list->setRootIsDecorated(false);
    m_list->setTextElideMode(Qt::ElideMiddle);
    // Rows are stored in the order shown, so sorting also decides the order in the task: "/b"
    // added before "/a" is stored after it. A row's index can differ from the order of adding.
    m_list->setSortingEnabled(true);
    m_list->sortByColumn(0, Qt::AscendingOrder);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    panel->addWidget(m_list, 1);
    auto *buttons = new QVBoxLayout;
    m_add = Named(new QPushButton(tr("Add"), m_listPanel), "sourceAdd");
    m_edit = Named(new QPushButton(tr("Edit"), m_listPanel), "sourceEdit");
    m_remove = Named(new QPushButton(tr("Remove"), m_listPanel), "sourceRemove");
    m_choose = Named(new QPushButton(tr("Select Multiple Folders..."), m_listPanel), "sourceChoose");
    for (QPushButton *b : {m_add, m_edit, m_remove, m_choose})
        buttons->addWidget(b);
    buttons->addStretch(1);
    panel->addLayout(buttons);
    Body()->addWidget(m_listPanel, 1);
    Body()->addStretch(0);

    // Expanding is only requested here, and the mode stays as it is until Expand is called.
    // Collapsing is decided by the page itself from its row count.
    connect(m_toggle, &QPushButton::clicked, this, [this] {
        if (m_multiple)
            Collapse();
        else
            emit ExpandRequested();
    });
    connect(m_add, &QPushButton::clicked, this, &TSourcePage::AddRow);
    connect(m_edit, &QPushButton::clicked, this, &TSourcePage::EditRow);
    connect(m_remove, &QPushButton::clicked, this, &TSourcePage::RemoveRow);
    connect(m_choose, &QPushButton::clicked, this, &TSourcePage::ChooseFoldersRequested);
    connect(m_folder, &TFolderField::TextChanged, this, &TSourcePage::UpdateButtons);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TSourcePage::UpdateButtons);
    // Comes last because it touches the panel, the toggle and the list buttons, which must exist
    // by then.
    SetMode(false);
}

void TSourcePage::SetMode(bool multiple)
{
    m_multiple = multiple;
    m_listPanel->setVisible(multiple);
    m_toggle->setText(multiple ? tr("Multiple Source Folders <<") : tr("Multiple Source Folders >>"));
    UpdateButtons();
}

void TSourcePage::UpdateButtons()
{
    // Add takes its folder from the field, so it needs text there; Edit and Remove need a selected
    // row.
    m_add->setEnabled(!m_folder->Text().isEmpty());
    const bool selected = m_list->currentItem() && m_list->currentItem()->isSelected();
    m_edit->setEnabled(selected);
    m_remove->setEnabled(selected);
}

void TSourcePage::AddListRow(const QString &folder, bool subfolders)
{
    auto *item = new QTreeWidgetItem(m_list, {folder, subfolders ? YesText() : NoText()});
    item->setToolTip(0, folder);
}

void TSourcePage::ShowRows(const TTask &task)
{
    m_list->clear();
    m_folder->SetText(QString());
    // The box starts ticked, and in multiple mode stays so as the default for the next added row;
    // a single folder sets its own value below.
    m_subfolders->setChecked(true);
    // Two or more folders need the list. None or one gives single mode, so a list stored with one
    // row comes back as a plain field.
    if (task.SourceFolders.size() > 1) {
        for (const TSourceFolder &s : task.SourceFolders)
            AddListRow(s.Folder, s.IncludeSubfolders);
        SetMode(true);
    } else {
        if (task.SourceFolders.size() == 1) {
            m_folder->SetText(task.SourceFolders.front().Folder);
            m_subfolders->setChecked(task.SourceFolders.front().IncludeSubfolders);
        }
        SetMode(false);
    }
}

void TSourcePage::Load(const TTask &task)
{
    TTaskPropPage::Load(task);
    ShowRows(task);
}

void TSourcePage::Store(TTask &task) const
{
    TTaskPropPage::Store(task);
    StoreSources(task);
}

void TSourcePage::StoreSources(TTask &task) const
{
    TSourceFoldersList list;
    // Single mode writes exactly one entry, even when the field is empty. Multiple mode writes the
    // rows alone: with "/a" and "/b" listed and "/c" still in the field, the task gets two
    // folders. The third member of each entry starts empty and is not carried over from the old
    // list.
    if (!m_multiple) {
        list.push_back({m_folder->Text(), m_subfolders->isChecked(), {}});
    } else {
        for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = m_list->topLevelItem(i);
            list.push_back({item->text(0), item->text(1) == YesText(), {}});
        }
    }
    task.SourceFolders = list;
    task.ClearExpansions();
}

bool TSourcePage::Expand()
{
    if (m_multiple)
        return false;
    // The single folder becomes the first row with its own subfolders flag. The field is then
    // cleared, or Add would enter the same folder again. An empty field gives an empty list.
    if (!m_folder->Text().isEmpty()) {
        AddListRow(m_folder->Text(), m_subfolders->isChecked());
        m_folder->SetText(QString());
    }
    SetMode(true);
    return true;
}

bool TSourcePage::Collapse()
{
    if (!m_multiple)
        return false;
    // The single field can hold one folder, so two rows or more are refused with nothing changed.
    // One row moves back into the field, replacing what stands there; with no rows the field keeps
    // its text.
    if (m_list->topLevelItemCount() >= 2) {
        QMessageBox::critical(
            this, LangStr(QStringLiteral("Error"), QStringLiteral("strError")),
            LangStr(QStringLiteral("You can't collapse multiple folders list, because there are more "
                                   "than one folder in it. Remove unneened folders from the list to "
                                   "continue."),
                    QStringLiteral("strTaskPropChangeCantCollapse")));
        return false;
    }
    if (m_list->topLevelItemCount() == 1) {
        const QTreeWidgetItem *item = m_list->topLevelItem(0);
        m_folder->SetText(item->text(0));
        m_subfolders->setChecked(item->text(1) == YesText());
        m_list->clear();
    }
    SetMode(false);
    return true;
}

void TSourcePage::AddRow()
{
    if (m_folder->Text().isEmpty())
        return;
    AddListRow(m_folder->Text(), m_subfolders->isChecked());
    m_folder->SetText(QString());
    // The cursor returns to the field for the next folder, and the subfolders box keeps its state
    // for it.
    m_folder->Edit()->setFocus();
}

void TSourcePage::EditRow()
{
    QTreeWidgetItem *item = m_list->currentItem();
    if (!item)
        return;
    // Editing takes the row out of the list and into the field. It returns only through AddRow;
    // until then StoreSources does not write it in multiple mode. The texts must be copied before
    // the item is deleted.
    m_folder->SetText(item->text(0));
    m_subfolders->setChecked(item->text(1) == YesText());
    delete item;
    UpdateButtons();
}

void TSourcePage::RemoveRow()
{
    QTreeWidgetItem *item = m_list->currentItem();
    if (!item)
        return;
    const int row = m_list->indexOfTopLevelItem(item);
    delete item;
    // Selects the row above the removed one, or the new first row: removing row 2 selects row 1,
    // while removing row 0 gives max(0, -1) = 0. Repeated presses can so empty the list.
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(qMax(0, row - 1)));
    UpdateButtons();
}

void TSourcePage::ApplyChosenFolders(TTask &task, const QStringList &chosen)
{
    // The widgets are written into the task first, so that the merge works on what the page shows
    // and not on the folders last stored.
    StoreSources(task);
    TTaskPropRules::MergeChosenFolders(task, chosen, m_subfolders->isChecked());
    // ShowRows clears the field, so text not yet added is kept aside. In single mode the field was
    // already stored as a source, so nothing is kept.
    const QString typed = m_multiple ? m_folder->Text() : QString();
    ShowRows(task);
    // ShowRows may have changed the mode. In single mode the field now holds the task's folder,
    // which the kept text must not overwrite.
    if (m_multiple)
        m_folder->SetText(typed);
}
