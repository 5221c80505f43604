#pragma once
// Page 2: the file-types tree and the file filters (name, creation date, age, size). Each
// filter's controls are enabled only while its check box is set.

#include "recovery/gui/WizardPage.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeView;
class TDataStorage;
class TFileTypesModel;
class TRecoveryQuestions;
struct TRecoverySettings;
namespace platform {
class RegistryStore;
}

class TTypesPage : public TWizardPage
{
    Q_OBJECT
public:
    TTypesPage(TRecoverySettings &settings, TDataStorage &formats, TRecoveryQuestions &questions,
               platform::RegistryStore &store, QWidget *parent = nullptr);

    void Load();  // controls from the settings
    void Store(); // the filters into the settings
    void EnableFilters();
    void SetFiltersShown(bool shown);
    bool FiltersShown() const;

    TFileTypesModel *Model() const { return m_model; }
    QTreeView *Tree() const { return m_tree; }
    QCheckBox *NameUse() const { return m_nameUse; }
    QLineEdit *Name() const { return m_name; }
    QCheckBox *SizeUse() const { return m_sizeUse; }
    QSpinBox *SizeCount() const { return m_sizeCount; }

private:
    void ContextMenu(const QPoint &pos);
    void EditFormat(bool add);

    TRecoverySettings &m_settings;
    TDataStorage &m_formats;
    TRecoveryQuestions &m_questions;
    platform::RegistryStore &m_store;
    TFileTypesModel *m_model;
    QTreeView *m_tree;
    QPushButton *m_toggle;
    QGroupBox *m_filters;
    QCheckBox *m_nameUse, *m_dateUse, *m_ageUse, *m_sizeUse;
    QLineEdit *m_name;
    QDateTimeEdit *m_from, *m_to;
    QSpinBox *m_ageCount, *m_sizeCount;
    QComboBox *m_ageType, *m_sizeSign, *m_sizeType;
};
