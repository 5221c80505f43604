/*
 * Draws the language icons in code, so no image files are needed. For reduces the caption to a
 * name and asks LanguageHasFlag whether it has a flag; Drawn then paints stripes, a special design
 * or the globe.
 */
#include "backup/shell/prefs/gui/LanguageFlags.h"

#include "common/Language.h"

#include <QPainter>
#include <QPixmap>

namespace {

constexpr int W = 24, H = 16;

// Each stripe runs from i * size / n to (i + 1) * size / n, so rounding leaves no gap or overlap.
// Three stripes in a height of 16 have their edges at 0, 5, 10 and 16, which makes them 5, 5 and 6
// pixels high.
QPixmap Stripes(std::initializer_list<QColor> colours, bool vertical)
{
    QPixmap pix(W, H);
    QPainter p(&pix);
    const int n = int(colours.size());
    int i = 0;
    for (const QColor &c : colours) {
        if (vertical)
            p.fillRect(QRect(i * W / n, 0, (i + 1) * W / n - i * W / n, H), c);
        else
            p.fillRect(QRect(0, i * H / n, W, (i + 1) * H / n - i * H / n), c);
        ++i;
    }
    p.end();
    return pix;
}

QPixmap Drawn(const QString &caption)
{
    if (caption == QLatin1String("Dutch"))
        return Stripes({QColor(174, 28, 40), Qt::white, QColor(33, 70, 139)}, false);
    if (caption == QLatin1String("German"))
        return Stripes({Qt::black, QColor(221, 0, 0), QColor(255, 206, 0)}, false);
    if (caption == QLatin1String("Russian"))
        return Stripes({Qt::white, QColor(0, 57, 166), QColor(213, 43, 30)}, false);
    if (caption == QLatin1String("Francais"))
        return Stripes({QColor(0, 35, 149), Qt::white, QColor(237, 41, 57)}, true);
    // Yellow is listed twice to make its band double: 4, 8 and 4 pixels.
    if (caption == QLatin1String("Spanish"))
        return Stripes({QColor(170, 21, 27), QColor(241, 191, 0), QColor(241, 191, 0), QColor(170, 21, 27)},
                       false);
    if (caption == QLatin1String("Polski"))
        return Stripes({Qt::white, QColor(220, 20, 60)}, false);
    const bool japanese = caption == QLatin1String("Japanese"), english = caption == QLatin1String("English");
    QPixmap pix(W, H);
    // A name that matches nothing, including an empty one, gets a transparent ground and the globe
    // below.
    pix.fill(japanese ? QColor(Qt::white) : english ? QColor(1, 33, 105) : QColor(Qt::transparent));
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    if (japanese) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(188, 0, 45));
        p.drawEllipse(QPoint(W / 2, H / 2), 5, 5);
    } else if (english) {
        // Order matters: the white cross covers the diagonals, and the narrower red one goes on
        // top, leaving a white edge.
        p.setPen(QPen(Qt::white, 4));
        p.drawLine(0, 0, W, H);
        p.drawLine(0, H, W, 0);
        p.setPen(QPen(Qt::white, 6));
        p.drawLine(W / 2, 0, W / 2, H);
        p.drawLine(0, H / 2, W, H / 2);
        p.setPen(QPen(QColor(200, 16, 46), 3));
        p.drawLine(W / 2, 0, W / 2, H);
        p.drawLine(0, H / 2, W, H / 2);
    } else {
        p.setPen(QPen(QColor(110, 110, 110), 1.2));
        p.drawEllipse(QRectF(W / 2 - 7, 1, 14, 14));
        p.drawEllipse(QRectF(W / 2 - 3, 1, 6, 14));
        p.drawLine(QPointF(W / 2 - 7, H / 2), QPointF(W / 2 + 7, H / 2));
    }
    p.end();
    return pix;
}

} // namespace

QIcon TLanguageFlags::For(const QString &caption)
{
    const QString name = caption.startsWith(QLatin1String("English")) ? QStringLiteral("English") : caption;
    QPixmap pix = Drawn(LanguageHasFlag(name) ? name : QString());
    // Only flags get a frame, which keeps white stripes visible on a white list; the globe stays
    // unframed.
    if (LanguageHasFlag(name)) {
        QPainter p(&pix);
        p.setPen(QColor(90, 90, 90));
        p.drawRect(pix.rect().adjusted(0, 0, -1, -1));
    }
    return QIcon(pix);
}
