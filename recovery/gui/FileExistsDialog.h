#pragma once
// "[name] File Exists": overwrite (this one or all), keep (this one or all), or cancel the run;
// "Auto-save with a new name" turns the answer into Rename.

#include "recovery/RecoveryQuestions.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class TFileExistsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TFileExistsDialog(const QString &fullName, QWidget *parent = nullptr);

    TExistsChoice Choice() const { return m_choice; }
    QPushButton *Button(TExistsChoice choice) const; // Yes, YesToAll, No, NoToAll, Rename (OK), Cancel
    QCheckBox *RenameBox() const { return m_rename; }

private:
    void Answer(TExistsChoice choice);
    void RenameToggled(bool on);

    TExistsChoice m_choice = TExistsChoice::Cancel;
    QCheckBox *m_rename;
    QLabel *m_note;
    QPushButton *m_yes, *m_yesAll, *m_no, *m_noAll, *m_ok, *m_cancel;
};
