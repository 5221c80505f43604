#pragma once
// The log view's model: a virtual list over the selected task's in-memory log lines in five
// columns (" ", "N", "Date", "Time", "Event"), coloured by log kind. The row count follows
// the logger only when Sync() is called (the view's 200 ms timer).

#include <QAbstractTableModel>
#include <QFont>

#include "backup/execution/LogLines.h"

#include <memory>
#include <optional>

class TTaskLogger;

class TLogModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TLogModel(QObject *parent = nullptr);

    // Shows the lines of `logger` (null: no rows) at once.
    void SetLogger(std::shared_ptr<TTaskLogger> logger);
    TTaskLogger *Logger() const { return m_logger.get(); }
    // Follows the logger's lines: removes the rows of lines dropped from the front (or cleared)
    // and adds the new ones; true when the rows changed.
    bool Sync();
    void SetRowFont(const QFont &font) { m_font = font; }

    std::optional<TLogItem> Item(int row) const;
    // A row as Copy puts it on the clipboard: date, " ", time, ": ", text.
    QString CopyText(int row) const;
    // A row as Save as writes it: short date, " ", long time, " ", text.
    QString SaveText(int row) const;

    // The row of the next match of `text` in the "Event" column after `from` (downwards) or
    // before it (upwards); -1 when none. Matching is "contains"; `from` may be -1 (nothing
    // selected: the search starts at the first row going down, at the last going up).
    int Find(const QString &text, int from, bool down, bool matchCase) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::shared_ptr<TTaskLogger> m_logger;
    int m_rows = 0;
    qint64 m_dropped = 0; // the logger's TLogLines::dropped() the rows were taken at
    QFont m_font;
};
