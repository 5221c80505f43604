#pragma once
// "File Filter Properties": the editor of one file filter. Edits a copy and writes it into
// the filter only when the user confirms; wildcards are checked while typed.

#include "backup/tasks/Filter.h"

#include <QDateTime>
#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;

class TFilterForm : public QDialog
{
    Q_OBJECT
public:
    explicit TFilterForm(const TTaskFilterItem &filter, QWidget *parent = nullptr);
    // True when the user confirmed; `filter` is then replaced by the edited values.
    static bool Edit(QWidget *parent, TTaskFilterItem &filter);
    TTaskFilterItem Result() const;
    // The wildcard message shown (empty when the wildcard is valid).
    QString WildcardProblem() const;

private:
    QWidget *BuildFileName();
    QWidget *BuildFolder();
    QWidget *BuildDateTime();
    QWidget *BuildAttributes();
    QWidget *BuildSize();
    void Refresh();

    TTaskFilterItem m_filter;
    QRadioButton *m_include, *m_exclude;
    QComboBox *m_kind;
    QStackedWidget *m_pages;
    QRadioButton *m_wildcardRadio, *m_singleRadio;
    QLineEdit *m_wildcard, *m_single;
    QLabel *m_wildcardProblem;
    QRadioButton *m_contains, *m_emptyFolder;
    QLineEdit *m_folderText;
    QComboBox *m_dtKind, *m_dtSelector;
    QSpinBox *m_dtAmount;
    QDateEdit *m_dateFrom, *m_dateTo;
    QTimeEdit *m_timeFrom, *m_timeTo;
    QCheckBox *m_attr[6];
    QComboBox *m_sizeKind, *m_sizeMeasure;
    QSpinBox *m_sizeValue;
    QLabel *m_caption;
    QDialogButtonBox *m_buttons;
};
