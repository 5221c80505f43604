/*
 * Paints the wizard's side strip: a gradient, a card-shaped mark, the program name and one row per
 * step. SetStep only records the page and requests a repaint; paintEvent then derives each row's
 * look by comparing its index with that page.
 */
#include "recovery/gui/PictureStrip.h"

#include "common/Language.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

TPictureStrip::TPictureStrip(QWidget *parent)
    : QWidget(parent)
{
    // One caption per wizard page, in the order of TMainForm's Page enum, because SetStep receives
    // that index.
    m_steps = {LangStr("Welcome", "strStripWelcome"),      LangStr("Drive", "strStripDrive"),
               LangStr("File types", "strStripTypes"),     LangStr("Scan mode", "strStripMode"),
               LangStr("Auto-pilot", "strStripAutopilot"), LangStr("File system scan", "strStripScan1"),
               LangStr("Found files", "strStripResults1"), LangStr("Sector scan", "strStripScan2"),
               LangStr("Found files", "strStripResults2"), LangStr("Finish", "strStripFinish")};
    setMinimumWidth(sizeHint().width());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

QSize TPictureStrip::sizeHint() const
{
    QFont bold = font();
    bold.setBold(true);
    // Measured in bold, since the current step is drawn bold and takes more room. The 44 pixels
    // cover the 30 before the text and the 8 at the right edge.
    return {qMax(150, QFontMetrics(bold).horizontalAdvance(QStringLiteral("File system scan")) + 44), 400};
}

void TPictureStrip::SetStep(int page)
{
    m_page = page;
    update();
}

void TPictureStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x1d, 0x4e, 0x89));
    g.setColorAt(1, QColor(0x0b, 0x24, 0x45));
    p.fillRect(rect(), g);
    // A stylised memory card as the program's mark.
    QPainterPath card;
    // The outline starts 12 pixels right of the top left corner and ends 12 below it, so closing
    // the path cuts that corner off.
    const QRectF c(16, 16, 40, 50);
    card.moveTo(c.left() + 12, c.top());
    card.lineTo(c.right(), c.top());
    card.lineTo(c.right(), c.bottom());
    card.lineTo(c.left(), c.bottom());
    card.lineTo(c.left(), c.top() + 12);
    card.closeSubpath();
    p.setPen(QPen(QColor(0xff, 0xd0, 0x60), 2));
    p.setBrush(QColor(0xff, 0xd0, 0x60, 60));
    p.drawPath(card);
    // Four bars, 3 pixels wide and 6 apart, starting at x = 30, 36, 42 and 48.
    for (int i = 0; i < 4; ++i)
        p.fillRect(QRectF(c.left() + 14 + i * 6, c.top() + 4, 3, 10), QColor(0xff, 0xd0, 0x60));
    QFont title(QStringLiteral("Arial"));
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(8, 72, width() - 16, fontMetrics().height() + 8), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("ThimbleshorePro"));
    QFont step = font();
    // Taken from the widget's own font and not the bold one, so rows keep the same height
    // whichever step is current.
    const int lineHeight = fontMetrics().height() + 8;
    int y = 110;
    for (int i = 0; i < m_steps.size(); ++i) {
        const bool current = i == m_page;
        step.setBold(current);
        p.setFont(step);
        const QRectF row(8, y, width() - 16, lineHeight);
        if (current) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 40));
            p.drawRoundedRect(row, 4, 4);
        }
        // Also replaces the NoPen set for the highlight, without which the current row's text
        // would not be drawn.
        p.setPen(i < m_page ? QColor(0x9f, 0xc5, 0xf0)
                 : current  ? QColor(Qt::white)
                            : QColor(0xc8, 0xd4, 0xe4));
        // Reads the colour from the pen, so it must follow setPen. With m_page 2, rows 0 to 2 get
        // filled dots and later rows get hollow ones.
        p.setBrush(i <= m_page ? p.pen().color() : Qt::transparent);
        p.drawEllipse(QPointF(row.left() + 10, row.center().y()), 4, 4);
        p.drawText(row.adjusted(22, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, m_steps[i]);
        y += lineHeight;
    }
}
