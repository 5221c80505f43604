#pragma once
// Restore options: the backup file the settings are read from.

#include "backup/shell/maint/gui/MaintFilePage.h"

class TMaintRestorePage : public TMaintFilePage
{
    Q_OBJECT
public:
    explicit TMaintRestorePage(QWidget *parent = nullptr);

protected:
    QString Browse(const QString &current) override;
};
