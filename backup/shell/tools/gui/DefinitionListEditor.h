#pragma once
// A list of archiver or encryptor definitions with Add, Edit, Delete and Restore Defaults.
// The editor works on a copy: Load takes the program's list, Save hands the copy back to it
// (the caller then saves the settings). This base owns the widgets; the kind of definition
// is filled in by TDefinitionListEditorOf and its two editors.

#include <QWidget>

class QPushButton;
class QTreeWidget;

class TDefinitionListEditor : public QWidget
{
    Q_OBJECT
public:
    explicit TDefinitionListEditor(const QString &objectName, const QStringList &columns,
                                   QWidget *parent = nullptr);

    // Takes the program's list into the editor.
    virtual void Load() = 0;
    // Hands the editor's list to the program. Refused (false, with the reason) while a task
    // runs: runs read the list when they start.
    bool Save(QString *error = nullptr);
    bool IsModified() const { return m_modified; }

    int CurrentRow() const;
    void SetCurrentRow(int row);
    QTreeWidget *List() const { return m_list; }
    // The commands, also for tests: Add and Edit open the edit dialog.
    void AddRow();
    void EditRow();
    void DeleteRow();
    void RestoreDefaults();

signals:
    void changed();

protected:
    virtual int RowCount() const = 0;
    virtual QStringList RowTexts(int row) const = 0;
    // Opens the edit dialog on `row` (-1: a new definition); true when the user kept it.
    virtual bool EditDefinition(int row) = 0;
    virtual void RemoveDefinition(int row) = 0;
    virtual void UseDefaults() = 0;
    virtual void Store() = 0;
    // Text for the Delete confirmation.
    virtual QString RowName(int row) const = 0;

    void Refill(int selectRow);
    void MarkModified();
    bool m_modified = false;

private:
    void UpdateButtons();

    QTreeWidget *m_list;
    QPushButton *m_add;
    QPushButton *m_edit;
    QPushButton *m_delete;
    QPushButton *m_defaults;
};
