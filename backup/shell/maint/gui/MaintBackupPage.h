#pragma once
// Backup options: the file the settings are saved to.

#include "backup/shell/maint/gui/MaintFilePage.h"

class TMaintBackupPage : public TMaintFilePage
{
    Q_OBJECT
public:
    explicit TMaintBackupPage(QWidget *parent = nullptr);
    // The default backup file, in the user's documents folder.
    static QString DefaultPath();

protected:
    QString Browse(const QString &current) override;
};
