#pragma once
// "Source": one folder with "Include Subfolders", or a list of folders (multiple mode).

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class QCheckBox;
class QPushButton;
class QTreeWidget;
class TFolderField;

class TSourcePage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit TSourcePage(QWidget *parent = nullptr);
    void Load(const TTask &task) override;
    void Store(TTask &task) const override;
    // Writes the source folders as the mode shows them.
    void StoreSources(TTask &task) const;
    bool MultipleMode() const { return m_multiple; }
    TFolderField *Folder() const { return m_folder; }
    QTreeWidget *List() const { return m_list; }
    // Switching modes; false (nothing changes) when refused.
    bool Expand();
    bool Collapse();
    void AddRow();
    void EditRow();
    void RemoveRow();
    // The rows from a multiple-folder choice, merged through the task.
    void ApplyChosenFolders(TTask &task, const QStringList &chosen);

signals:
    // "Multiple Source Folders >>" was pressed; the form may refuse it.
    void ExpandRequested();
    void ChooseFoldersRequested();

private:
    void SetMode(bool multiple);
    void AddListRow(const QString &folder, bool subfolders);
    void UpdateButtons();
    void ShowRows(const TTask &task);

    bool m_multiple = false;
    TFolderField *m_folder;
    QCheckBox *m_subfolders;
    QPushButton *m_toggle;
    QWidget *m_listPanel;
    QTreeWidget *m_list;
    QPushButton *m_add, *m_edit, *m_remove, *m_choose;
};
