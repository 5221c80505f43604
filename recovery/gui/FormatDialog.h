#pragma once
// "File Format Properties": one file format's values on three pages (Options, General,
// Internal). OK is refused while the default size is not a whole number or the title is empty.

#include "recovery/FileFormats.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

class TFormatDialog : public QDialog
{
    Q_OBJECT
public:
    TFormatDialog(const TFormat &format, const TDataStorage &formats, QWidget *parent = nullptr);

    TFormat Values() const { return m_values; }
    // The check OK makes: "" when the values can be taken, else the message shown.
    QString Check() const;

    QLineEdit *DefaultSize() const { return m_size; }
    QLineEdit *Title() const { return m_title; }
    QTabWidget *Tabs() const { return m_tabs; }

    void accept() override;

private:
    TFormat m_values;
    QTabWidget *m_tabs;
    QCheckBox *m_search, *m_preview;
    QLineEdit *m_size, *m_prefix, *m_title, *m_category, *m_description, *m_extensions, *m_defaultExt;
    QSpinBox *m_order, *m_signature;
};
