/*
 * Shows a frameless window that names the drive being examined and hides itself some time after
 * the last report. The countdown starts with the first call to Examining, not with construction.
 */
#include "recovery/gui/SplashWindow.h"

#include "recovery/MessageFormat.h"

#include "common/Language.h"

#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TSplashWindow::TSplashWindow(int delaySeconds, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setFixedSize(420, 180);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 18);
    auto *title = new QLabel(QStringLiteral("ThimbleshorePro"));
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(f.pointSizeF() * 1.8);
    f.setBold(true);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: white"));
    layout->addWidget(title);
    layout->addStretch();
    m_text = new QLabel(LangStr("Scanning local system for connected disk drives...", "strSplashScanning"));
    m_text->setStyleSheet(QStringLiteral("color: white"));
    layout->addWidget(m_text);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    // The extra 300 ms apply even to a delay of zero; 2 seconds become 2300 ms.
    m_timer->setInterval(delaySeconds * 1000 + 300);
    connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TSplashWindow::Examining(const QString &drive)
{
    m_text->setText(FormatMessage(LangStr("Examining drive: %s:", "strSplashExamining"), {drive}));
    // Starting a running timer begins the countdown again, so the window stays up while reports
    // keep coming.
    m_timer->start();
}

// A click only hides the window; later reports still change the text but do not bring it back.
void TSplashWindow::mousePressEvent(QMouseEvent *) { hide(); }

void TSplashWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor(0x1d, 0x4e, 0x89));
    g.setColorAt(1, QColor(0x0b, 0x24, 0x45));
    p.fillRect(rect(), g);
}
