#pragma once
// The groups tree: the root "All Tasks" and one child per group, always expanded. Task rows
// dropped on a node move the task to that group (to none on the root).

#include <QTreeWidget>

class TGroupsPanel : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TGroupsPanel(QWidget *parent = nullptr);

    // Rebuilds the tree and selects the node `select` (the root when it names no node).
    void Rebuild(const QStringList &groups, const QString &select);
    // The selected node's caption: the "All Tasks" text for the root, empty for none.
    QString SelectedCaption() const;
    bool RootSelected() const;
    void SelectCaption(const QString &caption);

signals:
    void groupChanged();
    void groupActivated(const QString &caption);
    // A task row was dropped on a node; `group` is empty for the root.
    void taskDropped(const QString &taskId, const QString &group);

protected:
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
};
