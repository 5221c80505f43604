#pragma once
// "Compression": built-in ZIP or an external archiver, level, one or separate archives,
// archive name and password.

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TCompressionPage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit TCompressionPage(QWidget *parent = nullptr);
    void Load(const TTask &task) override;
    void Store(TTask &task) const override;
    void ApplyState(const TPropState &state) override;
    bool CompressUse() const;
    bool PasswordsDiffer() const;
    QLineEdit *PasswordEdit() const { return m_password; }
    QLineEdit *ArchiveNameEdit() const { return m_archiveName; }
    // The archive-name rule with the task name typed on the General page.
    void ApplyArchiveName(const QString &taskName);

private:
    QCheckBox *m_use;
    QLabel *m_archiverLabel, *m_levelLabel, *m_nameLabel, *m_nameNote, *m_passwordLabel;
    QComboBox *m_archiver;
    QPushButton *m_settings;
    QSpinBox *m_level;
    QRadioButton *m_separate, *m_single;
    QLineEdit *m_archiveName, *m_password, *m_confirm;
};
