/*
 * Two radio buttons carry one boolean: Load sets it, SearchExisting reads it back, and true stands
 * for the whole drive.
 */
#pragma once
// Page 3: free space only, or the whole drive.

#include "recovery/gui/WizardPage.h"

class QRadioButton;

class TModePage : public TWizardPage
{
    Q_OBJECT
public:
    explicit TModePage(QWidget *parent = nullptr);
    void Load(bool searchExisting);
    bool SearchExisting() const;
    QRadioButton *FreeOnly() const { return m_free; }
    QRadioButton *Entire() const { return m_entire; }

private:
    QRadioButton *m_free, *m_entire;
};
