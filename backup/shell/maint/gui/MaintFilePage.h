#pragma once
// What the backup and restore options pages share: the parts of the settings that are always
// included (shown ticked and fixed) and a file name with its "Browse..." button.

#include "backup/shell/maint/gui/MaintPage.h"

class QLineEdit;

class TMaintFilePage : public TMaintPage
{
    Q_OBJECT
public:
    TMaintFilePage(const QString &objectName, const QString &heading, const QString &fileLabel,
                   QWidget *parent = nullptr);

    QString FileName() const;
    void SetFileName(const QString &name);
    QLineEdit *FileEdit() const { return m_file; }

protected:
    // The file dialog of the page; returns the chosen file or empty text.
    virtual QString Browse(const QString &current) = 0;
    static QString FileFilter();

private:
    QLineEdit *m_file;
};
