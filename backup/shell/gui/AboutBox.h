#pragma once
// The About window: the program's picture, name, version and build, and a link to the help.

#include <QDialog>

class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);
    // "Version: 1.2.3 (Build: 4)" as the splash and About windows show it.
    static QString VersionLine();
};
