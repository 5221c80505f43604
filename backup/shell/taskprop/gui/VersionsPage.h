#pragma once
// "Old Versions": what happens to a destination file that a newer copy replaces.

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class QCheckBox;
class QGroupBox;
class QRadioButton;
class TFolderField;

class TVersionsPage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit TVersionsPage(QWidget *parent = nullptr);
    void Load(const TTask &task) override;
    void Store(TTask &task) const override;
    void ApplyState(const TPropState &state) override;
    TFolderField *ArchiveFolder() const { return m_folder; }
    // The kind shown (for the preview and the filter test).
    TVersionsKeepType Kind() const;

private:
    QWidget *m_all;
    QRadioButton *m_none, *m_same, *m_arc;
    TFolderField *m_folder;
    QCheckBox *m_keepStruct;
    QGroupBox *m_number;
    QRadioButton *m_allVersions, *m_last;
    QSpinBox *m_count;
};
