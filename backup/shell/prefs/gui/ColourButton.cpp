/*
 * Keeps a stored colour number and paints it as the button's icon. SetValue repaints silently; a
 * pick by the user also emits changed.
 */
#include "backup/shell/prefs/gui/ColourButton.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

TColourButton::TColourButton(const QString &accessibleName, QWidget *parent)
    : QPushButton(parent)
{
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    // Must precede Paint, which makes the swatch in this size.
    setIconSize(QSize(40, 14));
    connect(this, &QPushButton::clicked, this, &TColourButton::Pick);
    Paint();
}

// Red is the lowest byte: 0x000000FF gives (255, 0, 0), while 0xFF000008 gives the palette's text
// colour.
QColor TColourButton::ToColour(uint32_t value, const QPalette &palette)
{
    if ((value & 0xFF000000u) == 0xFF000000u) {
        // System colours: 5 is the window background, 8 the window text; others look like
        // the window background here.
        return (value & 0xFF) == 8 ? palette.color(QPalette::Text) : palette.color(QPalette::Base);
    }
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

uint32_t TColourButton::FromColour(const QColor &c)
{
    return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

QColor TColourButton::Colour() const { return ToColour(m_value, palette()); }

void TColourButton::SetValue(uint32_t value)
{
    m_value = value;
    Paint();
}

void TColourButton::Paint()
{
    QPixmap swatch(iconSize());
    swatch.fill(Colour());
    QPainter p(&swatch);
    p.setPen(palette().color(QPalette::Mid));
    // The outline is drawn one pixel beyond the rectangle's size, hence the -1.
    p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    p.end();
    setIcon(QIcon(swatch));
}

void TColourButton::Pick()
{
    const QColor chosen = QColorDialog::getColor(Colour(), this, accessibleName());
    // A system colour never equals FromColour's result, whose top byte is 0, so confirming the
    // shown colour replaces it with a fixed one.
    if (!chosen.isValid() || FromColour(chosen) == m_value)
        return;
    SetValue(FromColour(chosen));
    emit changed();
}
