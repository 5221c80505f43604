/*
 * Shows the lines of a shared task logger as a five-column table for a Qt view. The lines stay in
 * the logger; the model remembers how many rows it has announced and the logger's count of dropped
 * lines at that point, and Item() uses both to find the line behind a row. SetLogger() takes both
 * numbers afresh in a model reset, and Sync() later brings them up to date with remove and insert
 * notifications, so the view follows the logger only when Sync() is called. Copying, saving,
 * searching and data() all read through Item().
 */
#include "backup/shell/gui/LogModel.h"

#include "backup/execution/TaskLogger.h"
#include "backup/shell/gui/Icons.h"
#include "backup/shell/gui/LogColors.h"
#include "common/DateTimeUtils.h"
#include "common/Language.h"

#include <QBrush>

TLogModel::TLogModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void TLogModel::SetLogger(std::shared_ptr<TTaskLogger> logger)
{
    beginResetModel();
    m_logger = std::move(logger);
    m_rows = m_logger ? int(m_logger->Items().size()) : 0;
    m_dropped = m_logger ? m_logger->Items().dropped() : 0;
    endResetModel();
}

bool TLogModel::Sync()
{
    if (!m_logger)
        return false;
    // Lines are only appended at the end and taken from the front (the oldest runs, or all of
    // them on Clear All): row r shows the line appended as number m_dropped + r.
    const TLogLines &lines = m_logger->Items();
    // With 5 rows and m_dropped 10, a logger now at 12 dropped and 6 lines gives gone = 2: rows 0
    // and 1 go, 3 remain, and rows 3 to 5 are inserted below. The cap at m_rows matters when lines
    // came and went between two calls: at 20 dropped the difference is 10, but only 5 rows can be
    // removed.
    const int gone = int(qMin(lines.dropped() - m_dropped, qint64(m_rows)));
    m_dropped = lines.dropped();
    // Must be worked out here, while m_rows still holds the old count.
    const bool changed = gone > 0 || lines.size() != m_rows - gone;
    if (gone > 0) {
        beginRemoveRows({}, 0, gone - 1);
        m_rows -= gone;
        endRemoveRows();
        if (m_rows > 0) // the "N" column numbers the rows
            emit dataChanged(index(0, 1), index(m_rows - 1, 1), {Qt::DisplayRole});
    }
    const int n = int(lines.size());
    if (n > m_rows) {
        beginInsertRows({}, m_rows, n - 1);
        m_rows = n;
        endInsertRows();
    }
    return changed;
}

std::optional<TLogItem> TLogModel::Item(int row) const
{
    if (!m_logger || row < 0 || row >= m_rows)
        return std::nullopt;
    // Until the next Sync() a row keeps its line; a row whose line was dropped shows nothing.
    const TLogLines &lines = m_logger->Items();
    // If 2 lines were dropped since the last Sync(), row 3 is now at position 1, and row 1 comes
    // out at -1, so it has no line.
    const qint64 line = row - (lines.dropped() - m_dropped);
    if (line < 0 || line >= lines.size())
        return std::nullopt;
    return lines.at(qsizetype(line));
}

QString TLogModel::CopyText(int row) const
{
    const std::optional<TLogItem> it = Item(row);
    return it ? FormatShortDate(it->Time) + QLatin1Char(' ') + FormatLongTime(it->Time) + QLatin1String(": ")
                    + it->Text
              : QString();
}

QString TLogModel::SaveText(int row) const
{
    const std::optional<TLogItem> it = Item(row);
    return it ? FormatShortDate(it->Time) + QLatin1Char(' ') + FormatLongTime(it->Time) + QLatin1Char(' ')
                    + it->Text
              : QString();
}

int TLogModel::Find(const QString &text, int from, bool down, bool matchCase) const
{
    // QString::contains() finds an empty text in every string, so without this the next row would
    // always match.
    if (text.isEmpty())
        return -1;
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (down) {
        // The row `from` itself is skipped, so repeating a search from the last hit moves on; -1
        // starts at row 0. There is no wrap-around.
        for (int r = from + 1; r < m_rows; ++r)
            if (const auto it = Item(r); it && it->Text.contains(text, cs))
                return r;
    } else {
        // A negative `from` starts at the last row: with 5 rows, -1 begins at 4, while 2 begins at
        // 1.
        for (int r = (from < 0 ? m_rows : from) - 1; r >= 0; --r)
            if (const auto it = Item(r); it && it->Text.contains(text, cs))
                return r;
    }
    return -1;
}

// A table's cells have no children, so a valid parent must report none.
int TLogModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }
int TLogModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 5; }

static QIcon KindIcon(TLogKind kind)
{
    switch (kind) {
    case lkError: return Icons::Themed("dialog-error", "log-error");
    case lkWarning: return Icons::Themed("dialog-warning", "log-warning");
    case lkTaskStarted:
    case lkTaskFinished:
    case lkTaskAborted:
    case lkInfo: return Icons::Themed("dialog-information", "log-info");
    default: return QIcon();
    }
}

QVariant TLogModel::data(const QModelIndex &index, int role) const
{
    const std::optional<TLogItem> it = Item(index.row());
    if (!it)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 1: return index.row() + 1;
        case 2: return FormatShortDate(it->Time);
        case 3: return FormatLongTime(it->Time);
        case 4: return it->Text;
        }
        return {};
    case Qt::ToolTipRole: return index.column() == 4 ? QVariant(it->Text) : QVariant();
    case Qt::DecorationRole: return index.column() == 0 ? QVariant(KindIcon(it->Kind)) : QVariant();
    case Qt::ForegroundRole: {
        const QColor c = LogRowColors(it->Kind, it->Text).foreground;
        // An empty QVariant leaves the view to its own default colour.
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
    }
    case Qt::BackgroundRole: {
        const QColor c = LogRowColors(it->Kind, it->Text).background;
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
    }
    case Qt::FontRole: return m_font;
    case Qt::UserRole: return int(it->Kind);
    }
    return {};
}

QVariant TLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0: return QStringLiteral(" ");
    case 1: return QStringLiteral("N");
    case 2: return LangStr(QStringLiteral("Date"), QStringLiteral("strColumnDate"));
    case 3: return LangStr(QStringLiteral("Time"), QStringLiteral("strColumnTime"));
    case 4: return LangStr(QStringLiteral("Event"), QStringLiteral("strColumnEvent"));
    }
    return {};
}
