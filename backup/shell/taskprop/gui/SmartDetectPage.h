#pragma once
// "Media SmartDetect": the disk whose arrival starts the task, and the list of mounted
// volumes to pick it from. The list is read on a worker thread the first time the page is
// shown, and again one second after a volume was mounted or unmounted.

#include "backup/shell/taskprop/DriveRows.h"
#include "backup/shell/taskprop/gui/TaskPropPage.h"

class QCheckBox;
class QPushButton;
class QSocketNotifier;
class QTimer;
class QTreeWidget;

class TSmartDetectPage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit TSmartDetectPage(QWidget *parent = nullptr);
    ~TSmartDetectPage() override;
    void ApplyState(const TPropState &state) override;
    void Shown() override;
    QTreeWidget *Drives() const { return m_drives; }
    void ShowRows(const QList<TDriveRow> &rows);
    void AddSelected();

private:
    void ReadDrives();
    void WatchMounts();

    QCheckBox *m_use;
    QWidget *m_fields;
    QLineEdit *m_letter, *m_label, *m_serial;
    QTreeWidget *m_drives;
    QPushButton *m_add, *m_test;
    QCheckBox *m_skip;
    bool m_read = false;
    QThread *m_reader = nullptr;
    QTimer *m_delay;
    QSocketNotifier *m_mountWatch = nullptr;
    int m_mountFd = -1;
};
