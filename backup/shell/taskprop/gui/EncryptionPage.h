/*
 * Declares the page that moves an encryptor name and a password between a task and its widgets,
 * and that answers questions about the typed passwords.
 */
#pragma once
// "Encryption": the external encryptor, its description and the password.

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class QCheckBox;
class QLabel;
class QPushButton;

class TEncryptionPage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit TEncryptionPage(QWidget *parent = nullptr);
    void Load(const TTask &task) override;
    void Store(TTask &task) const override;
    void ApplyState(const TPropState &state) override;
    bool CryptUse() const;
    // Compares the texts exactly, so letter case and spaces count.
    bool PasswordsDiffer() const;
    bool PasswordEmpty() const;
    QLineEdit *PasswordEdit() const { return m_password; }

private:
    void ShowDescription();

    QCheckBox *m_use;
    QLabel *m_label, *m_description, *m_passwordLabel;
    QComboBox *m_encryptor;
    QPushButton *m_settings;
    QLineEdit *m_password, *m_confirm;
};
