#pragma once
// "Task Filters Test Output": every file and folder of the task's sources that the current
// filters take in, with totals. The scan starts 300 ms after the window opens, keeps the
// window responsive after each entry and stops at once when the window closes.

#include <QDialog>

#include <cstdint>

class QLabel;
class QTreeWidget;
class TTask;

class TFiltersTestForm : public QDialog
{
    Q_OBJECT
public:
    TFiltersTestForm(TTask &task, QWidget *parent = nullptr);
    // Runs the whole scan now (the timer calls it).
    void Scan();
    int Files() const { return m_files; }
    int Folders() const { return m_folders; }
    uint64_t Bytes() const { return m_bytes; }
    QTreeWidget *List() const { return m_list; }

protected:
    void done(int result) override;

private:
    void ScanFolder(const QString &folder, bool subfolders, bool destination);
    void ShowTotals();

    TTask &m_task;
    QTreeWidget *m_list;
    QLabel *m_current, *m_totals, *m_status;
    bool m_stop = false;
    bool m_skipCopies = false;
    int m_files = 0, m_folders = 0;
    uint64_t m_bytes = 0;
};
