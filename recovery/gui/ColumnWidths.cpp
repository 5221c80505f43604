/*
 * Tells the user's column resizes from the program's own, so that automatic fitting stops once the
 * widths are the user's. Restore() and Fit() raise m_ours around their changes, Resized() ignores
 * signals while it is set, and m_kept, once true, turns Fit() into a no-op.
 */
#include "recovery/gui/ColumnWidths.h"

#include <QHeaderView>

TColumnWidths::TColumnWidths(QHeaderView *header)
    : QObject(header)
    , m_header(header)
{
    connect(header, &QHeaderView::sectionResized, this, &TColumnWidths::Resized);
}

QList<int> TColumnWidths::Widths() const
{
    QList<int> out;
    for (int i = 0; i < m_header->count(); ++i)
        out.append(m_header->sectionSize(i));
    return out;
}

void TColumnWidths::Restore(const QList<int> &widths)
{
    m_ours = true;
    for (int i = 0; i < widths.size() && i < m_header->count(); ++i) {
        // One accepted width switches off Fit() for the whole list: with {5, 120}, column 0 keeps
        // its size, column 1 becomes 120 and m_kept turns true.
        if (widths[i] >= 8 && widths[i] <= 4000) {
            m_header->resizeSection(i, widths[i]);
            m_kept = true;
        }
    }
    m_ours = false;
}

void TColumnWidths::Fit(const std::function<void()> &fit)
{
    if (m_kept)
        return;
    m_ours = true;
    fit();
    m_ours = false;
}

void TColumnWidths::Resized(int section)
{
    // Sections that follow the window's width (stretched ones) change without the user's hand.
    const bool stretched = m_header->sectionResizeMode(section) == QHeaderView::Stretch
                           || (m_header->stretchLastSection() && section == m_header->count() - 1);
    // Nobody can drag a hidden header, so size changes made before it is shown do not count.
    if (!m_ours && !stretched && m_header->isVisible())
        m_kept = true;
}
