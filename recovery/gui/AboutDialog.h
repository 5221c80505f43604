#pragma once
// The recovery program's About window: name, version, what it does, the licence of our code
// and the libraries it links.

#include <QDialog>

class TAboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutDialog(QWidget *parent = nullptr);
};
