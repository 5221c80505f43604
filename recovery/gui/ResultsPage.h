#pragma once
// Pages 6 and 8: one scan's found files with their check boxes, sorting, filter, preview panel
// and the commands Recover, Preview, Information and (cluster list) Reset Size.

#include "recovery/gui/WizardPage.h"

#include <vector>

class QAction;
class QLineEdit;
class QPushButton;
class QTableView;
class TBaseElement;
class TColumnWidths;
class TPreviewPane;
class TRecoveryMain;
class TResultsModel;

class TResultsPage : public TWizardPage
{
    Q_OBJECT
public:
    TResultsPage(TRecoveryMain &main, int scan, QWidget *parent = nullptr);

    void Reload(); // the page is shown: rows from the scan's list
    // Recovers the marked files (the auto-pilot marks all first); false when cancelled or
    // aborted. `autoPilot` closes the progress window at the end.
    bool Recover();
    void RecoverAll(); // auto-pilot: every file

    TResultsModel *Model() const { return m_model; }
    QTableView *View() const { return m_view; }
    TColumnWidths *Widths() const { return m_widths; }
    TPreviewPane *Preview() const { return m_preview; }
    QPushButton *RecoverButton() const { return m_recover; }
    QPushButton *PreviewButton() const { return m_open; }
    QPushButton *InfoButton() const { return m_info; }
    QLineEdit *Filter() const { return m_filter; }
    TBaseElement *Current() const; // the one selected row, or null

    void OpenViewer();
    void ShowInformation();
    void ResetSize();

private:
    void UpdateButtons();
    void StoreSort();
    void ContextMenu(const QPoint &pos);
    void SortMenu(class QMenu &menu);
    int SelectedRows() const;

    TRecoveryMain &m_main;
    int m_scan;
    TResultsModel *m_model;
    QTableView *m_view;
    TColumnWidths *m_widths;
    TPreviewPane *m_preview;
    QLineEdit *m_filter;
    QPushButton *m_recover, *m_open, *m_info, *m_reset, *m_imagePreview;
};
