#pragma once
// A button that shows a stored log colour as a swatch and lets the user pick another. Stored
// colours are 0x00BBGGRR, or a system colour (0xFF000000 + its index), which the button keeps
// as it is until another colour is picked.

#include <QPushButton>

#include <cstdint>

class TColourButton : public QPushButton
{
    Q_OBJECT
public:
    explicit TColourButton(const QString &accessibleName, QWidget *parent = nullptr);

    uint32_t Value() const { return m_value; }
    void SetValue(uint32_t value);
    // The colour the value stands for on this desktop.
    QColor Colour() const;
    static QColor ToColour(uint32_t value, const QPalette &palette);
    static uint32_t FromColour(const QColor &colour);

signals:
    void changed();

private:
    void Pick();
    void Paint();

    uint32_t m_value = 0;
};
