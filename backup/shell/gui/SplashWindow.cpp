/*
 * Paints a frameless window with a gradient, the program icon and the version, and closes it by
 * timer or by click. The constructor decides once, from the given date, whether the New Year
 * variant is used, and paintEvent only reads that flag. Closing also deletes the object.
 */
#include "backup/shell/gui/SplashWindow.h"

#include "backup/shell/gui/AboutBox.h"
#include "backup/shell/gui/Icons.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>

bool TSplashWindow::NewYearPicture(const QDate &today)
{
    // For 15 January 2025 the nearest eve is 31 December 2024: daysTo gives -15, qAbs makes it 15,
    // and the picture shows. 16 January gives 16 and does not.
    const QDate eve(today.month() == 1 ? today.year() - 1 : today.year(), 12, 31);
    return qAbs(today.daysTo(eve)) <= 15;
}

TSplashWindow::TSplashWindow(const QDate &today)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_newYear(NewYearPicture(today))
{
    setObjectName(QStringLiteral("SplashWindow"));
    // The window deletes itself when closed, so it must be created with new and its pointer must
    // not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    const QFontMetrics fm(font());
    // The window widens with the version line, so that a long text or a large font still fits
    // beside the icon.
    resize(qMax(420, fm.horizontalAdvance(TAboutBox::VersionLine()) + 160), 220);
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
    // The timer call is tied to this object, so it is dropped if a click has already closed and
    // deleted the window.
    QTimer::singleShot(LifetimeMs, this, &QWidget::close);
}

void TSplashWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, m_newYear ? QColor(0x12, 0x2a, 0x5c) : QColor(0x2e, 0x6b, 0x3f));
    g.setColorAt(1, m_newYear ? QColor(0x05, 0x10, 0x2a) : QColor(0x14, 0x33, 0x1d));
    p.fillRect(rect(), g);
    if (m_newYear) {
        p.setPen(QColor(255, 255, 255, 170));
        for (int i = 0; i < 40; ++i) {
            // The stars follow from the index alone, so each repaint puts them in the same places.
            // At 420 by 220, star 5 has x = 485 % 420 = 65 and y = 265 % 220 = 45.
            const int x = (i * 97) % width(), y = (i * 53) % height();
            p.drawText(x, y, QStringLiteral("*"));
        }
    }
    p.drawPixmap(24, 40, Icons::Program().pixmap(96, 96));
    p.setPen(Qt::white);
    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    p.setFont(big);
    p.drawText(QRect(136, 50, width() - 150, 50), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Brackenhold"));
    p.setFont(font());
    p.drawText(QRect(136, 100, width() - 150, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Ultimate"));
    p.drawText(QRect(136, 140, width() - 150, 24), Qt::AlignLeft | Qt::AlignVCenter,
               TAboutBox::VersionLine());
    if (m_newYear)
        p.drawText(QRect(0, height() - 30, width() - 12, 24), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("Happy New Year!"));
}

void TSplashWindow::mousePressEvent(QMouseEvent *) { close(); }
