#pragma once
// The multiple-folder chooser of the source page: the folder tree on the left, the chosen
// folders on the right.

#include <QDialog>
#include <QStringList>

class QFileSystemModel;
class QListWidget;
class QTreeView;

class TMultiFolderForm : public QDialog
{
    Q_OBJECT
public:
    TMultiFolderForm(const QStringList &folders, QWidget *parent = nullptr);
    // True with the chosen list when the user confirmed.
    static bool Choose(QWidget *parent, const QStringList &folders, QStringList *chosen);
    QStringList Chosen() const;
    void AddFolder(const QString &folder);

private:
    void AddSelected();
    void RemoveSelected();

    QFileSystemModel *m_model;
    QTreeView *m_tree;
    QListWidget *m_list;
};
