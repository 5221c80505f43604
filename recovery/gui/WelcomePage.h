#pragma once
// Page 0: what the program does, its version and the maker's links.

#include "recovery/gui/WizardPage.h"

class TWelcomePage : public TWizardPage
{
    Q_OBJECT
public:
    explicit TWelcomePage(QWidget *parent = nullptr);
};
