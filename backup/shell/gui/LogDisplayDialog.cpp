/*
 * Lets the user choose a foreground and background colour for each kind of log line, plus the row
 * font and grid lines, with a live sample per kind. A static table ties each kind's index to its
 * caption, sample text and pair of settings fields, so loading, saving and the dialog's rows all
 * run over the same indices. Edits collect in m_values and reach the global settings only when OK
 * calls accept(); Cancel drops them. SetValues() fills the controls from settings or defaults, and
 * UpdateSamples() repaints the samples from m_values and the font controls.
 */
#include "backup/shell/gui/LogDisplayDialog.h"

#include "backup/config/Settings.h"
#include "backup/shell/gui/LogColors.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// One row of the table. The colour fields are pointers to members, so the same table works on any
// TSettings object: the live settings and the default-built one in Defaults().
struct TKindFields
{
    const char *caption;
    const char *sample;
    std::atomic<uint32_t> TSettings::*fg;
    std::atomic<uint32_t> TSettings::*bg;
};

// The position in this table is the kind number used across the dialog: it indexes TValues::fg and
// bg, m_samples and the widget names, so reordering rows changes them together. The table needs
// exactly KindCount rows; with fewer, the rest would hold null captions and null member pointers.
const std::array<TKindFields, TLogDisplayDialog::KindCount> &kinds()
{
    static const std::array<TKindFields, TLogDisplayDialog::KindCount> k{{
        {"Summary and information", "Task started.", &TSettings::LogSummaryColorFg,
         &TSettings::LogSummaryColorBg},
        {"Copied files and folders", "File copied: report.odt", &TSettings::LogFilesColorFg,
         &TSettings::LogFilesColorBg},
        {"Skipped files", "Skipped: photo.jpg (unchanged)", &TSettings::LogSkippingColorFg,
         &TSettings::LogSkippingColorBg},
        {"Warnings", "The file is in use; it is copied later.", &TSettings::LogWarningsColorFg,
         &TSettings::LogWarningsColorBg},
        {"Errors", "Cannot open the destination folder.", &TSettings::LogErrorsColorFg,
         &TSettings::LogErrorsColorBg},
        {"FTP commands sent", "» STOR report.odt", &TSettings::LogFtpSendColorFg,
         &TSettings::LogFtpSendColorBg},
        {"FTP replies received", "« 226 Transfer complete", &TSettings::LogFtpRecvColorFg,
         &TSettings::LogFtpRecvColorBg},
        {"Console output of programs", "7z: Everything is Ok", &TSettings::LogConsoleColorFg,
         &TSettings::LogConsoleColorBg},
    }};
    return k;
}

// Takes a plain copy of the display fields; the colours are atomics, so each is loaded on its own.
TLogDisplayDialog::TValues read(const TSettings &s)
{
    TLogDisplayDialog::TValues v;
    for (int i = 0; i < TLogDisplayDialog::KindCount; ++i) {
        v.fg[size_t(i)] = (s.*kinds()[size_t(i)].fg).load();
        v.bg[size_t(i)] = (s.*kinds()[size_t(i)].bg).load();
    }
    v.fontName = s.LogFontName.get();
    v.fontSize = s.LogFontSize;
    v.grid = s.LogGrid;
    return v;
}

} // namespace

TLogDisplayDialog::TLogDisplayDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TLogDisplayDialog"));
    setWindowTitle(QStringLiteral("Log Display"));
    auto *colours = new QGroupBox(QStringLiteral("Colours"));
    auto *grid = new QGridLayout(colours);
    grid->setColumnStretch(1, 1);
    for (int i = 0; i < KindCount; ++i) {
        const TKindFields &k = kinds()[size_t(i)];
        auto *caption = new QLabel(QString::fromUtf8(k.caption));
        auto *sample = new QLabel(QString::fromUtf8(k.sample));
        sample->setObjectName(QStringLiteral("Sample%1").arg(i));
        // Without this the label would not paint its own Window colour, and the background sample
        // would stay invisible.
        sample->setAutoFillBackground(true);
        sample->setMargin(3);
        sample->setMinimumWidth(260);
        auto *text = new QPushButton(QStringLiteral("Text..."));
        text->setObjectName(QStringLiteral("TextColor%1").arg(i));
        text->setAccessibleName(QString::fromUtf8(k.caption) + QStringLiteral(": text colour"));
        auto *back = new QPushButton(QStringLiteral("Background..."));
        back->setObjectName(QStringLiteral("BackColor%1").arg(i));
        back->setAccessibleName(QString::fromUtf8(k.caption) + QStringLiteral(": background colour"));
        // The index is captured by value, because the loop variable is gone by the time the button
        // is clicked.
        connect(text, &QPushButton::clicked, this, [this, i] { PickColor(i, true); });
        connect(back, &QPushButton::clicked, this, [this, i] { PickColor(i, false); });
        grid->addWidget(caption, i, 0);
        grid->addWidget(sample, i, 1);
        grid->addWidget(text, i, 2);
        grid->addWidget(back, i, 3);
        m_samples[size_t(i)] = sample;
    }
    m_font = new QFontComboBox;
    m_font->setObjectName(QStringLiteral("LogFont"));
    m_size = new QSpinBox;
    m_size->setObjectName(QStringLiteral("LogFontSize"));
    m_size->setRange(6, 36);
    m_grid = new QCheckBox(QStringLiteral("Show &grid lines"));
    m_grid->setObjectName(QStringLiteral("LogGrid"));
    auto *fontRow = new QHBoxLayout;
    fontRow->addWidget(m_font, 1);
    fontRow->addWidget(new QLabel(QStringLiteral("Size:")));
    fontRow->addWidget(m_size);
    auto *form = new QFormLayout;
    auto *fontLabel = new QLabel(QStringLiteral("&Font:"));
    fontLabel->setBuddy(m_font);
    form->addRow(fontLabel, fontRow);
    form->addRow(QString(), m_grid);
    // Only a user's choice is written to m_values. While SetValues() fills the controls, m_loading
    // blocks the write, but the samples are still redrawn.
    connect(m_font, &QFontComboBox::currentFontChanged, this, [this](const QFont &f) {
        if (!m_loading)
            m_values.fontName = f.family();
        UpdateSamples();
    });
    connect(m_size, &QSpinBox::valueChanged, this, [this](int size) {
        if (!m_loading)
            m_values.fontSize = size;
        UpdateSamples();
    });
    // Needs no m_loading check: SetValues() sets the box from the same value that m_values already
    // holds.
    connect(m_grid, &QCheckBox::toggled, this, [this](bool on) { m_values.grid = on; });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton *defaults = buttons->addButton(QStringLiteral("&Defaults"), QDialogButtonBox::ResetRole);
    defaults->setObjectName(QStringLiteral("LogDefaults"));
    connect(defaults, &QPushButton::clicked, this, [this] { SetValues(Defaults()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(colours);
    lay->addLayout(form);
    lay->addWidget(buttons);
    // Comes last, since it uses the font controls and sample labels made above.
    SetValues(FromSettings());
}

QString TLogDisplayDialog::KindCaption(int kind) const
{
    return QString::fromUtf8(kinds()[size_t(kind)].caption);
}

void TLogDisplayDialog::SetValues(const TValues &values)
{
    m_values = values;
    m_loading = true;
    m_font->setCurrentFont(QFont(values.fontName.isEmpty() ? QStringLiteral("Tahoma") : values.fontName));
    m_size->setValue(values.fontSize > 0 ? values.fontSize : 9);
    m_grid->setChecked(values.grid);
    m_loading = false;
    // Called explicitly because controls that already held these values send no change signal,
    // while the colours may differ.
    UpdateSamples();
}

// An invalid colour means "leave this one as it is", which lets a caller change just one of the
// two. Pure red, for example, is stored as 0x000000FF, since red sits in the low byte.
void TLogDisplayDialog::SetColors(int kind, const QColor &foreground, const QColor &background)
{
    if (foreground.isValid())
        m_values.fg[size_t(kind)] = ColorToStored(foreground);
    if (background.isValid())
        m_values.bg[size_t(kind)] = ColorToStored(background);
    UpdateSamples();
}

void TLogDisplayDialog::PickColor(int kind, bool foreground)
{
    const uint32_t stored = foreground ? m_values.fg[size_t(kind)] : m_values.bg[size_t(kind)];
    QColor initial = ColorFromStored(stored);
    // A stored value without a colour of its own starts the picker at the palette colour that the
    // sample shows.
    if (!initial.isValid())
        initial = foreground ? palette().color(QPalette::Text) : palette().color(QPalette::Base);
    const QColor chosen = QColorDialog::getColor(initial, this, KindCaption(kind));
    // Cancelling the picker gives an invalid colour, and nothing changes.
    if (chosen.isValid())
        SetColors(kind, foreground ? chosen : QColor(), foreground ? QColor() : chosen);
}

void TLogDisplayDialog::UpdateSamples()
{
    QFont f = m_font->currentFont();
    f.setPointSize(m_size->value());
    for (int i = 0; i < KindCount; ++i) {
        QLabel *sample = m_samples[size_t(i)];
        // Starts from the dialog's palette each time, so a colour set earlier does not linger.
        QPalette pal = palette();
        const QColor fg = ColorFromStored(m_values.fg[size_t(i)]);
        const QColor bg = ColorFromStored(m_values.bg[size_t(i)]);
        // A label draws its text with WindowText and its background with Window; the fallbacks are
        // Text and Base, the roles that item views use for their rows.
        pal.setColor(QPalette::WindowText, fg.isValid() ? fg : palette().color(QPalette::Text));
        pal.setColor(QPalette::Window, bg.isValid() ? bg : palette().color(QPalette::Base));
        sample->setPalette(pal);
        sample->setFont(f);
    }
}

TLogDisplayDialog::TValues TLogDisplayDialog::FromSettings() { return read(Settings()); }

TLogDisplayDialog::TValues TLogDisplayDialog::Defaults()
{
    static const TSettings defaults; // every field at its table default
    return read(defaults);
}

void TLogDisplayDialog::ToSettings(const TValues &v)
{
    TSettings &s = Settings();
    for (int i = 0; i < KindCount; ++i) {
        (s.*kinds()[size_t(i)].fg) = v.fg[size_t(i)];
        (s.*kinds()[size_t(i)].bg) = v.bg[size_t(i)];
    }
    s.LogFontName = v.fontName;
    s.LogFontSize = v.fontSize;
    s.LogGrid = v.grid;
}

// The settings are written before the dialog closes, so a caller returning from exec() already
// finds the new values there.
void TLogDisplayDialog::accept()
{
    ToSettings(m_values);
    QDialog::accept();
}
