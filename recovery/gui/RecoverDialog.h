#pragma once
// The Recover dialog: the folder the recovered files go to, and (file-system list only) whether
// the source folders are rebuilt below it.

#include <QDialog>

class QCheckBox;
class QLineEdit;

class TRecoverDialog : public QDialog
{
    Q_OBJECT
public:
    TRecoverDialog(const QString &folder, bool keepStructure, bool offerKeepStructure,
                   QWidget *parent = nullptr);

    QString Folder() const; // with a trailing separator
    bool KeepStructure() const;
    QLineEdit *FolderEdit() const { return m_folder; }

private:
    QLineEdit *m_folder;
    QCheckBox *m_keep;
};
