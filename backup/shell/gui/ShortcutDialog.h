#pragma once
// "Create Shortcut": the name, the folder (a special folder of the user or one typed in) and
// whether the program ends once the task is done. OK writes the desktop entry.

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class TTask;

class TShortcutDialog : public QDialog
{
    Q_OBJECT
public:
    TShortcutDialog(const TTask &task, QWidget *parent = nullptr);

    // The file written by the last OK (empty when nothing was written).
    QString WrittenPath() const { return m_written; }

    void accept() override;

private:
    void UpdateOtherFolder();
    void BrowseFolder();

    const TTask &m_task;
    QLineEdit *m_name;
    QButtonGroup *m_folders;
    QLineEdit *m_other;
    QPushButton *m_browse;
    QCheckBox *m_exitWhenIdle;
    QString m_written;
};
