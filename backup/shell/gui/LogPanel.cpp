/*
 * Shows one task's log in a table and carries out the commands of its context menu. A 200 ms timer
 * calls Refresh(), which lets the model catch up with the logger and scrolls to the newest line.
 * Searching starts from the selected row, remembers its text and options for a repeat, and selects
 * the match, which becomes the next starting point. Font, grid and column widths come from the
 * global settings through ApplySettings(), and StoreColumnWidths() puts the widths back.
 */
#include "backup/shell/gui/LogPanel.h"

#include "backup/config/Settings.h"
#include "backup/execution/TaskLogger.h"
#include "backup/shell/gui/LogFindDialog.h"
#include "backup/shell/gui/LogModel.h"
#include "backup/shell/gui/MessageBoxes.h"
#include "common/DateTimeUtils.h"
#include "common/Language.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QSaveFile>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

TLogPanel::TLogPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LogPanel"));
    m_model = new TLogModel(this);
    m_view = new QTableView;
    m_view->setObjectName(QStringLiteral("LogView"));
    m_view->setAccessibleName(QStringLiteral("Task log"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    // Fixed sections take the default height set in ApplySettings(), so rows are not measured one
    // by one.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->setWordWrap(false);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m_view);

    // Adds an action to the view, whose context menu is made of its actions in the order added,
    // and to m_actions, which MenuActions() hands out for use in another menu.
    auto add = [this](const QString &text, const char *name, QKeySequence key, auto slot) {
        auto *a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        // Limits the shortcut to when the table or a child of it has the focus, so keys such as
        // Copy and Save stay free elsewhere in the window.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, slot);
        m_view->addAction(a);
        m_actions.append(a);
        return a;
    };
    auto separator = [this] {
        auto *s = new QAction(this);
        s->setSeparator(true);
        m_view->addAction(s);
        m_actions.append(s);
    };
    add(QStringLiteral("&Search..."), "LogSearch", QKeySequence::Find, [this] { OpenSearch(); });
    m_searchAgain = add(QStringLiteral("Search &Again..."), "LogSearchAgain", QKeySequence::FindNext,
                        [this] { SearchAgain(); });
    // Nothing can be repeated until Search() has been given a text.
    m_searchAgain->setEnabled(false);
    separator();
    add(QStringLiteral("Sa&ve as..."), "LogSaveAs", QKeySequence::Save, [this] { SaveAs(); });
    add(QStringLiteral("Select A&ll"), "LogSelectAll", QKeySequence::SelectAll,
        [this] { m_view->selectAll(); });
    add(QStringLiteral("&Copy"), "LogCopy", QKeySequence::Copy, [this] { CopySelected(); });
    add(QStringLiteral("Clear A&ll"), "LogClearAll", QKeySequence(), [this] { ClearAll(); });
    separator();
    add(QStringLiteral("&Options..."), "LogOptions", QKeySequence(), [this] { emit optionsRequested(); });
    add(QStringLiteral("&Hide"), "LogHide", QKeySequence(), [this] { emit hideRequested(); });

    m_timer = new QTimer(this);
    m_timer->setInterval(200);
    connect(m_timer, &QTimer::timeout, this, &TLogPanel::Refresh);
    m_timer->start();
    ApplySettings();
}

void TLogPanel::SetLogger(std::shared_ptr<TTaskLogger> logger)
{
    // Setting the same logger again must not reset the model, which would lose the selection and
    // scroll position.
    if (logger.get() == m_model->Logger())
        return;
    m_model->SetLogger(std::move(logger));
    if (m_model->rowCount() > 0) {
        // The last line gets the focus and is shown; nothing is selected, so a search starts
        // at the first line.
        const QModelIndex last = m_model->index(m_model->rowCount() - 1, 0);
        m_view->selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
        m_view->scrollTo(last);
    }
}

// Acts only when the line count changed, so a user can scroll back freely while the log is quiet.
// NoUpdate moves the current row without touching the selected rows.
void TLogPanel::Refresh()
{
    if (m_model->Sync() && m_model->rowCount() > 0) {
        const QModelIndex last = m_model->index(m_model->rowCount() - 1, 0);
        m_view->selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
        m_view->scrollTo(last);
    }
}

void TLogPanel::ApplySettings()
{
    const TSettings &s = Settings();
    QFont f = font();
    const QString name = s.LogFontName.get();
    f.setFamily(name.isEmpty() ? QStringLiteral("Tahoma") : name);
    // With no positive size stored, the panel's own font size stays.
    if (s.LogFontSize > 0)
        f.setPointSize(s.LogFontSize);
    m_model->SetRowFont(f);
    m_view->verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 4);
    m_view->setShowGrid(s.LogGrid);
    const int widths[] = {25, s.LogViewSizeNum, s.LogViewSizeDate, s.LogViewSizeTime, s.LogViewSizeEvent};
    // Date and time columns are never narrower than their texts in the row font.
    const QFontMetrics fm(f);
    const double sample = NowDateTime();
    // Smallest widths per column: the icon, a five-digit row number, and today's date and time,
    // each text with some padding. A stored number width of 40 against a needed 52 gives 52. The
    // event column has no minimum, so a stored width of 0 leaves it as it is.
    const int fits[] = {25, fm.horizontalAdvance(QStringLiteral("00000")) + 12,
                        fm.horizontalAdvance(FormatShortDate(sample)) + 16,
                        fm.horizontalAdvance(FormatLongTime(sample)) + 16, 0};
    for (int c = 0; c < 5; ++c)
        if (widths[c] > 0 || fits[c] > 0)
            m_view->setColumnWidth(c, qMax(widths[c], fits[c]));
    m_view->viewport()->update(); // rows take changed colours at once
}

// The icon column is left out because its width is fixed at 25. Widths are taken as shown, so one
// that ApplySettings() enlarged is stored enlarged.
void TLogPanel::StoreColumnWidths() const
{
    TSettings &s = Settings();
    s.LogViewSizeNum = m_view->columnWidth(1);
    s.LogViewSizeDate = m_view->columnWidth(2);
    s.LogViewSizeTime = m_view->columnWidth(3);
    s.LogViewSizeEvent = m_view->columnWidth(4);
}

// The current row counts only if it is also selected. SetLogger() and Refresh() make the last row
// current without selecting it, and then this returns -1, so a search begins at the end of the log
// that its direction starts from.
int TLogPanel::SelectedRow() const
{
    const QModelIndex i = m_view->selectionModel()->currentIndex();
    return i.isValid() && m_view->selectionModel()->isRowSelected(i.row(), {}) ? i.row() : -1;
}

// Makes the row both current and the sole selection, which SelectedRow() needs to continue from
// it.
void TLogPanel::SelectRow(int row)
{
    const QModelIndex i = m_model->index(row, 0);
    m_view->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect
                                                     | QItemSelectionModel::Rows);
    m_view->scrollTo(i);
}

void TLogPanel::OpenSearch()
{
    TLogFindDialog d(this);
    d.SetText(m_searchText);
    if (d.exec() != QDialog::Accepted || d.Text().isEmpty())
        return;
    Search(d.Text(), d.Down(), d.MatchCase());
}

// The text and options are remembered before searching, so a search without a match can be
// repeated too. searchChanged() goes out before the message box, which blocks until it is closed.
bool TLogPanel::Search(const QString &text, bool down, bool matchCase)
{
    m_searchText = text;
    m_searchDown = down;
    m_searchCase = matchCase;
    m_searchAgain->setEnabled(!text.isEmpty());
    emit searchChanged();
    const int row = m_model->Find(text, SelectedRow(), down, matchCase);
    if (row < 0) {
        MessageBoxes::Information(
            this, LangStr(QStringLiteral("Search finished."), QStringLiteral("strSearchFinished")));
        return false;
    }
    SelectRow(row);
    return true;
}

bool TLogPanel::SearchAgain()
{
    if (m_searchText.isEmpty())
        return false;
    // The stored values pass through Search() unchanged. With matches in rows 3 and 8 and row 3
    // selected, this selects row 8; once more finds nothing and row 8 stays selected.
    return Search(m_searchText, m_searchDown, m_searchCase);
}

bool TLogPanel::SaveTo(const QString &path)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // leaves an existing file as it was.
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        QByteArray out;
        for (int r = 0; r < m_model->rowCount(); ++r)
            out += m_model->SaveText(r).toUtf8() + "\r\n";
        f.write(out);
        // A failed write() also makes commit() return false, so this one check covers both.
        if (f.commit())
            return true;
    }
    MessageBoxes::Error(this, QStringLiteral("Cannot write \"%1\": %2").arg(path, f.errorString()));
    return false;
}

void TLogPanel::SaveAs()
{
    QFileDialog d(this, QStringLiteral("Save Activity Log"), QDir::homePath());
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setNameFilters({QStringLiteral("Log files (*.log)"), QStringLiteral("Text files (*.txt)"),
                      QStringLiteral("All files (*)")});
    // Added to a name typed without an extension: "monday" is saved as "monday.log".
    d.setDefaultSuffix(QStringLiteral("log"));
    d.selectFile(QStringLiteral("Brackenhold.log"));
    if (d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty())
        SaveTo(d.selectedFiles().first());
}

QString TLogPanel::SelectedText() const
{
    QList<int> rows;
    for (const QModelIndex &i : m_view->selectionModel()->selectedRows())
        rows.append(i.row());
    // The selection model lists rows in no promised order; sorting puts the lines back in log
    // order.
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (int r : rows)
        lines << m_model->CopyText(r);
    return lines.join(QLatin1Char('\n'));
}

void TLogPanel::CopySelected()
{
    const QString text = SelectedText();
    // With nothing selected the clipboard keeps its content.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TLogPanel::ClearAll()
{
    if (TTaskLogger *l = m_model->Logger()) {
        l->Clear();
        // Empties the table at once instead of at the next timer tick.
        m_model->Sync();
    }
}
