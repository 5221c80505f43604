/*
 * Declares the page for deleted source files, which overrides loading and storing for the version
 * count and derives its enabled controls from the chosen kind.
 */
#pragma once
// "Obsolete Files": what happens to destination files whose source was deleted.

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class QCheckBox;
class QGroupBox;
class QRadioButton;
class TFolderField;

class TObsoletePage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit TObsoletePage(QWidget *parent = nullptr);
    void Load(const TTask &task) override;
    void Store(TTask &task) const override;
    void ApplyState(const TPropState &state) override;
    TFolderField *ArchiveFolder() const { return m_folder; }
    TDeleteKind Kind() const;

private:
    QWidget *m_all;
    // Indexed by the TDeleteKind value.
    QRadioButton *m_kinds[5];
    TFolderField *m_folder;
    QCheckBox *m_keepStruct, *m_deleteEmpty;
    QGroupBox *m_number;
    QRadioButton *m_allVersions, *m_last;
    // Counts only while m_last is ticked; otherwise Store writes 0.
    QSpinBox *m_count;
};
