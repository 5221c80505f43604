#pragma once
// First page of the settings maintenance wizard: back up or restore.

#include "backup/shell/maint/gui/MaintPage.h"

class QRadioButton;

class TMaintWelcomePage : public TMaintPage
{
    Q_OBJECT
public:
    enum TChoice { NoChoice, Backup, Restore };

    explicit TMaintWelcomePage(QWidget *parent = nullptr);
    TChoice Choice() const;
    void SetChoice(TChoice choice);

signals:
    void choiceChanged();

private:
    QRadioButton *m_backup;
    QRadioButton *m_restore;
};
