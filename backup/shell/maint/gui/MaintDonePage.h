#pragma once
// Last page: the outcome, the reason of a failure, and for a backup "Open Explorer" on the
// folder of the file.

#include "backup/shell/maint/gui/MaintPage.h"

class QLabel;
class QPushButton;

class TMaintDonePage : public TMaintPage
{
    Q_OBJECT
public:
    explicit TMaintDonePage(QWidget *parent = nullptr);

    // `folder` empty: no "Open Explorer" button.
    void Show(const QString &heading, const QString &detail, const QString &folder);
    QString Detail() const;

private:
    QLabel *m_detail;
    QPushButton *m_explorer;
    QString m_folder;
};
