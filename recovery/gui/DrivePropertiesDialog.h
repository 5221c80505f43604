#pragma once
// "Drive Properties": General, Information and Capabilities of one drive, read fresh from the
// engine.

#include <QDialog>

class QTabWidget;

class TDrivePropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TDrivePropertiesDialog(int driveIndex, QWidget *parent = nullptr);
    QTabWidget *Tabs() const { return m_tabs; }

private:
    QTabWidget *m_tabs;
};
