#pragma once
// A folder name with its "Browse..." button.

#include <QWidget>

class QLineEdit;

class TFolderEdit : public QWidget
{
    Q_OBJECT
public:
    explicit TFolderEdit(QWidget *parent = nullptr);
    QLineEdit *Edit() const { return m_edit; }

private:
    QLineEdit *m_edit;
};
