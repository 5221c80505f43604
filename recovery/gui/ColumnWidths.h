#pragma once
// The widths of one list's columns as the user left them: restored from the settings ("\Window"),
// kept after a resize by hand, and otherwise fitted to the contents whenever the list is refilled.

#include <QList>
#include <QObject>

#include <functional>

class QHeaderView;

class TColumnWidths : public QObject
{
    Q_OBJECT
public:
    explicit TColumnWidths(QHeaderView *header);

    QList<int> Widths() const;
    // Applies stored widths in column order; a width outside 8..4000 pixels is skipped.
    void Restore(const QList<int> &widths);
    // Runs `fit` (which sizes the columns to their contents) unless the user's widths are kept.
    void Fit(const std::function<void()> &fit);
    bool Kept() const { return m_kept; }

private:
    void Resized(int section);
    QHeaderView *m_header;
    bool m_kept = false;
    bool m_ours = false; // a resize of our own is under way
};
