/*
 * Declares a dialog that is shown first and then asked for its result through Answer(), where the
 * action says how it was closed.
 */
#pragma once
// "Enter probable file size": the size of a found file whose end is not known.

#include "recovery/RecoveryQuestions.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;

class TProbableSizeDialog : public QDialog
{
    Q_OBJECT
public:
    TProbableSizeDialog(TBaseElement &element, const TFormat &format, QWidget *parent = nullptr);

    TProbableSizeAnswer Answer() const;
    QLineEdit *SizeEdit() const { return m_size; }
    QPushButton *RecoverButton() const { return m_recover; }
    QPushButton *SkipButton() const { return m_skip; }
    QButtonGroup *Scope() const { return m_scope; }
    QCheckBox *DontAsk() const { return m_dontAsk; }

private:
    // Starts as Cancel so that closing without one of the buttons counts as a cancel.
    TProbableSizeAnswer::Action m_action = TProbableSizeAnswer::Cancel;
    QLineEdit *m_size;
    // Button ids are the values of TProbableSizeAnswer::Scope.
    QButtonGroup *m_scope;
    QCheckBox *m_dontAsk;
    QPushButton *m_recover, *m_skip;
};
