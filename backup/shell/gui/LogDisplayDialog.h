#pragma once
// "Log Display": the colours of the log view's rows by kind of line, the row font and grid
// lines. OK puts the choice into the "\Log Display" settings; the caller applies them to the
// open log view and saves.

#include <QDialog>

#include <array>
#include <cstdint>

class QCheckBox;
class QFontComboBox;
class QLabel;
class QSpinBox;

class TLogDisplayDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int KindCount = 8;
    struct TValues
    {
        std::array<uint32_t, KindCount> fg{}, bg{};
        QString fontName;
        int fontSize = 9;
        bool grid = false;
    };

    explicit TLogDisplayDialog(QWidget *parent = nullptr);

    TValues Values() const { return m_values; }
    void SetValues(const TValues &values);
    void SetColors(int kind, const QColor &foreground, const QColor &background);
    QString KindCaption(int kind) const;
    void accept() override;

    static TValues FromSettings();
    static TValues Defaults();
    static void ToSettings(const TValues &values);

private:
    void PickColor(int kind, bool foreground);
    void UpdateSamples();

    TValues m_values;
    std::array<QLabel *, KindCount> m_samples{};
    QFontComboBox *m_font;
    QSpinBox *m_size;
    QCheckBox *m_grid;
    bool m_loading = false;
};
