/*
 * Lets the user gather several folders: the tree supplies paths, the list holds the chosen ones,
 * and the buttons move entries between them. AddFolder is the single way into the list, for the
 * folders passed in as well as for those picked in the tree. The list widget is the only store of
 * the choice, so Chosen reads the paths back from its item texts. Choose wraps this up as one
 * modal call.
 */
#include "backup/shell/taskprop/gui/MultiFolderForm.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

TMultiFolderForm::TMultiFolderForm(const QStringList &folders, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MultiFolderForm"));
    setWindowTitle(tr("Select Multiple Folders"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    m_model = new QFileSystemModel(this);
    // Hidden folders are offered too; without NoDotAndDotDot each level would also list the . and
    // .. entries.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    m_model->setRootPath(QStringLiteral("/"));
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("folderTree"));
    m_tree->setModel(m_model);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Column 0 holds the folder name; the remaining columns carry file details that are of no use
    // here.
    for (int c = 1; c < m_model->columnCount(); ++c)
        m_tree->hideColumn(c);
    m_tree->header()->hide();
    // The model reads folders in the background: open the home folder once its parents are in.
    connect(m_model, &QFileSystemModel::directoryLoaded, this, [this](const QString &path) {
        // Runs once for each folder whose contents have arrived. With the home folder /home/user
        // it acts on /, then /home, then /home/user; expanding each one makes the model read the
        // next.
        const QString home = QDir::homePath();
        // The closing slash makes the prefix test work on whole names: /home/us/ is no prefix of
        // /home/user/, though /home/us would be one of /home/user. The root already ends in a
        // slash, and a second one would match nothing.
        const QString parent = path == QLatin1String("/") ? path : path + QLatin1Char('/');
        if (!QString(home + QLatin1Char('/')).startsWith(parent))
            return;
        const QModelIndex index = m_model->index(home);
        m_tree->expand(m_model->index(path));
        if (path == home) {
            m_tree->setCurrentIndex(index);
            m_tree->scrollTo(index, QAbstractItemView::PositionAtTop);
        }
    });
    m_tree->expand(m_model->index(QStringLiteral("/")));
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(tr("Folders:"), this));
    left->addWidget(m_tree, 1);
    row->addLayout(left, 1);
    auto *middle = new QVBoxLayout;
    auto *add = new QPushButton(tr("Add >"), this);
    add->setObjectName(QStringLiteral("add"));
    auto *remove = new QPushButton(tr("< Remove"), this);
    remove->setObjectName(QStringLiteral("remove"));
    middle->addStretch(1);
    middle->addWidget(add);
    middle->addWidget(remove);
    middle->addStretch(1);
    row->addLayout(middle);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("chosen"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setTextElideMode(Qt::ElideMiddle);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(tr("Source folders of the Task:"), this));
    right->addWidget(m_list, 1);
    row->addLayout(right, 1);
    layout->addLayout(row, 1);
    layout->addWidget(new QLabel(
        tr("A folder inside another chosen folder is dropped: the outer folder covers it."), this));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &TMultiFolderForm::AddSelected);
    connect(m_tree, &QTreeView::doubleClicked, this, &TMultiFolderForm::AddSelected);
    connect(remove, &QPushButton::clicked, this, &TMultiFolderForm::RemoveSelected);
    // Goes through AddFolder, so empty and repeated entries in the given list are dropped here.
    for (const QString &f : folders)
        AddFolder(f);
    resize(760, 480);
}

void TMultiFolderForm::AddFolder(const QString &folder)
{
    // The comparison is on the exact text: /data and /data/ count as two different folders.
    if (folder.isEmpty() || !m_list->findItems(folder, Qt::MatchExactly).isEmpty())
        return;
    m_list->addItem(folder);
    m_list->item(m_list->count() - 1)->setToolTip(folder);
}

void TMultiFolderForm::AddSelected()
{
    // selectedRows yields one index per row, so a folder is not handled once for every column.
    for (const QModelIndex &index : m_tree->selectionModel()->selectedRows())
        AddFolder(m_model->filePath(index));
}

// Deleting a list item also takes it out of its widget. selectedItems returns a separate list of
// pointers, so the removals do not disturb the loop.
void TMultiFolderForm::RemoveSelected() { qDeleteAll(m_list->selectedItems()); }

QStringList TMultiFolderForm::Chosen() const
{
    QStringList list;
    for (int i = 0; i < m_list->count(); ++i)
        list << m_list->item(i)->text();
    return list;
}

bool TMultiFolderForm::Choose(QWidget *parent, const QStringList &folders, QStringList *chosen)
{
    // The result is written only after OK; on Cancel the caller's list stays as it was. The
    // pointer is not tested, so it must not be null.
    TMultiFolderForm form(folders, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    *chosen = form.Chosen();
    return true;
}
