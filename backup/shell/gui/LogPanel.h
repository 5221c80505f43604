#pragma once
// The log panel: the selected task's in-memory log lines, refreshed every 200 ms, with its
// menu: Search, Search Again, Save as, Select All, Copy, Clear All, Options, Hide.

#include <QWidget>

#include <memory>

class QAction;
class QTableView;
class QTimer;
class TLogModel;
class TTaskLogger;

class TLogPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TLogPanel(QWidget *parent = nullptr);

    // Switches to `logger`'s lines at once (null: no rows).
    void SetLogger(std::shared_ptr<TTaskLogger> logger);
    // The timer's step: follows the line count and keeps the last line in view.
    void Refresh();
    // Applies LogFontName, LogFontSize, LogGrid and the column widths from the settings.
    void ApplySettings();
    // Copies the column widths into the settings.
    void StoreColumnWidths() const;

    // Searches from the selected row with the given options; selects the match, or says
    // "Search finished." and leaves the selection. True when found.
    bool Search(const QString &text, bool down, bool matchCase);
    bool SearchAgain();
    bool HasSearchText() const { return !m_searchText.isEmpty(); }
    // Writes every line of the selected task; false (after an error box) when it cannot.
    bool SaveTo(const QString &path);
    QString SelectedText() const;
    void CopySelected();
    void ClearAll();

    QTableView *View() const { return m_view; }
    TLogModel *Model() const { return m_model; }
    QList<QAction *> MenuActions() const { return m_actions; }
    QAction *SearchAgainAction() const { return m_searchAgain; }

signals:
    void hideRequested();
    void optionsRequested();
    void searchChanged();

private:
    void OpenSearch();
    void SaveAs();
    int SelectedRow() const;
    void SelectRow(int row);

    QTableView *m_view = nullptr;
    TLogModel *m_model = nullptr;
    QTimer *m_timer = nullptr;
    QList<QAction *> m_actions;
    QAction *m_searchAgain = nullptr;
    QString m_searchText;
    bool m_searchDown = true;
    bool m_searchCase = false;
};
