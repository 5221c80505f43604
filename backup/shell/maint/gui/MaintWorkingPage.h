#pragma once
// Shown while the settings are being saved or restored.

#include "backup/shell/maint/gui/MaintPage.h"

class TMaintWorkingPage : public TMaintPage
{
    Q_OBJECT
public:
    explicit TMaintWorkingPage(QWidget *parent = nullptr);
};
