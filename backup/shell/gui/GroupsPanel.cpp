/*
 * Shows the task groups as a tree of two levels and reports choices and dropped tasks through
 * signals. Rebuild replaces the whole tree and announces the selection once; later changes of the
 * current node are announced as they happen. Drags are screened on entering and on moving, and the
 * drop passes the task's id and the target group to whoever listens. The panel does not move the
 * task itself.
 */
#include "backup/shell/gui/GroupsPanel.h"

#include "backup/shell/gui/Icons.h"
#include "backup/shell/gui/TaskListModel.h"
#include "backup/tasks/MainData.h"

#include <QDragEnterEvent>
#include <QMimeData>

TGroupsPanel::TGroupsPanel(QWidget *parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("GroupsTree"));
    setAccessibleName(QStringLiteral("Task groups"));
    setHeaderHidden(true);
    // The user cannot fold the tree, so the groups stay visible once Rebuild has expanded it.
    setItemsExpandable(false);
    setRootIsDecorated(false);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { emit groupChanged(); });
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { emit groupActivated(item->text(0)); });
}

void TGroupsPanel::Rebuild(const QStringList &groups, const QString &select)
{
    // Clearing and refilling would send groupChanged for passing states; the blocker holds these
    // back until the new node is current.
    QSignalBlocker block(this);
    clear();
    auto *root = new QTreeWidgetItem(this, {TMainData::AllTasksCaption()});
    root->setIcon(0, Icons::Themed("folder", "group"));
    QTreeWidgetItem *current = root;
    for (const QString &g : groups) {
        auto *item = new QTreeWidgetItem(root, {g});
        item->setIcon(0, Icons::Themed("folder", "group"));
        // Starting from the root and replacing it on a match leaves the root selected when
        // `select` names no group.
        if (g == select)
            current = item;
    }
    expandAll();
    setCurrentItem(current);
    block.unblock();
    // Sent by hand because the signals were blocked, and sent even if the same caption is selected
    // again.
    emit groupChanged();
}

QString TGroupsPanel::SelectedCaption() const
{
    const QTreeWidgetItem *item = currentItem();
    // A node can be current without being selected, so both are checked before its caption counts.
    return item && item->isSelected() ? item->text(0) : QString();
}

bool TGroupsPanel::RootSelected() const
{
    const QTreeWidgetItem *item = currentItem();
    return item && item->isSelected() && !item->parent();
}

void TGroupsPanel::SelectCaption(const QString &caption)
{
    // The search has to be recursive, as the groups are children of the root. An unknown caption
    // leaves the selection alone.
    const QList<QTreeWidgetItem *> items = findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    if (!items.isEmpty())
        setCurrentItem(items.first());
}

void TGroupsPanel::dragEnterEvent(QDragEnterEvent *e)
{
    if (e->mimeData()->hasFormat(QString::fromLatin1(TTaskListModel::MimeType)))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TGroupsPanel::dragMoveEvent(QDragMoveEvent *e)
{
    // Over the empty area below the nodes there is no target, so the drag is refused there.
    if (e->mimeData()->hasFormat(QString::fromLatin1(TTaskListModel::MimeType))
        && itemAt(e->position().toPoint()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TGroupsPanel::dropEvent(QDropEvent *e)
{
    QTreeWidgetItem *item = itemAt(e->position().toPoint());
    const QByteArray id = e->mimeData()->data(QString::fromLatin1(TTaskListModel::MimeType));
    if (!item || id.isEmpty()) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // The root has no parent and yields an empty group name instead of its caption.
    emit taskDropped(QString::fromUtf8(id), item->parent() ? item->text(0) : QString());
}
