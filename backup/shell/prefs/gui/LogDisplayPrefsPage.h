#pragma once
// "Log Display": the colours of each kind of line in the main window's log view, its font and
// grid lines.

#include "backup/shell/prefs/gui/PrefsPage.h"

class QCheckBox;
class QFontComboBox;
class TColourButton;

class TLogDisplayPrefsPage : public TPrefsPage
{
    Q_OBJECT
public:
    explicit TLogDisplayPrefsPage(QWidget *parent = nullptr);
    void Load(const TSettings &settings) override;
    void Store(TSettings &settings) const override;

    static constexpr int KindCount = 8;
    TColourButton *Background(int kind) const { return m_bg[kind]; }
    TColourButton *Foreground(int kind) const { return m_fg[kind]; }

private:
    void ShowSamples();

    TColourButton *m_bg[KindCount];
    TColourButton *m_fg[KindCount];
    QWidget *m_sample[KindCount];
    QFontComboBox *m_font;
    QSpinBox *m_size;
    QString m_fontLoaded;
};
