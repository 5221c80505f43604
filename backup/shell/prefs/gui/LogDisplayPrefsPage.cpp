/*
 * Edits the colours of eight kinds of log lines and the font, with a live sample for each kind.
 * Colours are copied through a table of member pointers, while font size and grid lines use the
 * base page's bindings. Changes to a colour, the font or its size lead to ShowSamples, which
 * redraws all samples from the widgets. The font name is handled by hand, so that a stored font
 * that is not installed survives a save.
 */
#include "backup/shell/prefs/gui/LogDisplayPrefsPage.h"

#include "backup/shell/prefs/gui/ColourButton.h"

#include <QCheckBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The settings of each kind, in the order of the table.
struct KindFields
{
    std::atomic<uint32_t> TSettings::*bg;
    std::atomic<uint32_t> TSettings::*fg;
};
// The position here is the kind's number k, which also selects the caption, both buttons and the
// sample. Moving an entry without its caption would put the colours under the wrong name.
const KindFields Kinds[TLogDisplayPrefsPage::KindCount] = {
    {&TSettings::LogSummaryColorBg, &TSettings::LogSummaryColorFg},
    {&TSettings::LogFilesColorBg, &TSettings::LogFilesColorFg},
    {&TSettings::LogSkippingColorBg, &TSettings::LogSkippingColorFg},
    {&TSettings::LogWarningsColorBg, &TSettings::LogWarningsColorFg},
    {&TSettings::LogErrorsColorBg, &TSettings::LogErrorsColorFg},
    {&TSettings::LogFtpSendColorBg, &TSettings::LogFtpSendColorFg},
    {&TSettings::LogFtpRecvColorBg, &TSettings::LogFtpRecvColorFg},
    {&TSettings::LogConsoleColorBg, &TSettings::LogConsoleColorFg},
};

} // namespace

TLogDisplayPrefsPage::TLogDisplayPrefsPage(QWidget *parent)
    : TPrefsPage(tr("Log Display"), "logDisplayPage", parent)
{
    auto *colours = Named(new QGroupBox(tr("Colours of the log view"), this), "logColoursGroup");
    auto *grid = new QGridLayout(colours);
    grid->addWidget(new QLabel(tr("Lines"), colours), 0, 0);
    grid->addWidget(new QLabel(tr("Background"), colours), 0, 1);
    grid->addWidget(new QLabel(tr("Text"), colours), 0, 2);
    grid->addWidget(new QLabel(tr("Sample"), colours), 0, 3);
    const QString captions[KindCount] = {tr("Summary (start, finish, totals)"),
                                         tr("Files"),
                                         tr("Skipped files"),
                                         tr("Warnings"),
                                         tr("Errors"),
                                         tr("FTP commands sent"),
                                         tr("FTP responses received"),
                                         tr("Program output")};
    for (int k = 0; k < KindCount; ++k) {
        // Row 0 holds the headings, so kind k sits in row k + 1.
        grid->addWidget(new QLabel(captions[k], colours), k + 1, 0);
        m_bg[k] = new TColourButton(tr("Background of %1").arg(captions[k]), colours);
        m_bg[k]->setObjectName(QStringLiteral("logColourBg%1").arg(k));
        m_fg[k] = new TColourButton(tr("Text of %1").arg(captions[k]), colours);
        m_fg[k]->setObjectName(QStringLiteral("logColourFg%1").arg(k));
        auto *sample = new QLabel(tr("12:00:00  Sample line"), colours);
        // Without this the label would not paint its Window colour, and the chosen background
        // would not show.
        sample->setAutoFillBackground(true);
        sample->setContentsMargins(6, 2, 6, 2);
        m_sample[k] = sample;
        grid->addWidget(m_bg[k], k + 1, 1);
        grid->addWidget(m_fg[k], k + 1, 2);
        grid->addWidget(sample, k + 1, 3);
        connect(m_bg[k], &TColourButton::changed, this, &TLogDisplayPrefsPage::ShowSamples);
        connect(m_fg[k], &TColourButton::changed, this, &TLogDisplayPrefsPage::ShowSamples);
    }
    grid->setColumnStretch(3, 1);
    Body()->addWidget(colours);

    auto *text = Named(new QGroupBox(tr("Font and grid"), this), "logFontGroup");
    auto *form = new QFormLayout(text);
    m_font = Named(new QFontComboBox(text), "logFontName");
    m_size = Named(new QSpinBox(text), "logFontSize");
    m_size->setRange(6, 72);
    m_size->setSuffix(tr(" pt"));
    auto *gridLines = Named(new QCheckBox(tr("Show grid lines"), text), "logGrid");
    form->addRow(tr("Font:"), m_font);
    form->addRow(tr("Size:"), m_size);
    form->addRow(gridLines);
    Body()->addWidget(text);
    Body()->addStretch(1);
    BindSpin(m_size, SETTING(LogFontSize));
    BindCheck(gridLines, SETTING(LogGrid));
    connect(m_font, &QFontComboBox::currentFontChanged, this, &TLogDisplayPrefsPage::ShowSamples);
    connect(m_size, &QSpinBox::valueChanged, this, &TLogDisplayPrefsPage::ShowSamples);
}

// Reads only the widgets, not the settings, so the samples show choices that are not yet stored.
void TLogDisplayPrefsPage::ShowSamples()
{
    QFont f = m_font->currentFont();
    f.setPointSize(m_size->value());
    for (int k = 0; k < KindCount; ++k) {
        // Works on a copy of the label's palette, so that roles other than these two keep their
        // colours.
        QPalette p = m_sample[k]->palette();
        p.setColor(QPalette::Window, m_bg[k]->Colour());
        p.setColor(QPalette::WindowText, m_fg[k]->Colour());
        m_sample[k]->setPalette(p);
        m_sample[k]->setFont(f);
    }
}

void TLogDisplayPrefsPage::Load(const TSettings &s)
{
    TPrefsPage::Load(s);
    for (int k = 0; k < KindCount; ++k) {
        // SetValue does not emit changed, so the samples are not redrawn for each button; the call
        // at the end does it once.
        m_bg[k]->SetValue((s.*Kinds[k].bg).load());
        m_fg[k]->SetValue((s.*Kinds[k].fg).load());
    }
    // Keeps the stored name exactly as it was, even if empty, because the font box may show
    // another family.
    m_fontLoaded = s.LogFontName.get();
    // "Tahoma" is the stored default; where it is not installed the view falls back the same way.
    const QSignalBlocker block(m_font);
    m_font->setCurrentFont(QFont(m_fontLoaded.isEmpty() ? QStringLiteral("Tahoma") : m_fontLoaded));
    // Records the family the box really shows after the request, which can differ from the one
    // asked for. Store compares with this to tell whether the user picked another font.
    m_font->setProperty("shownFamily", m_font->currentFont().family());
    // Called directly because the font box's signals are blocked here.
    ShowSamples();
}

void TLogDisplayPrefsPage::Store(TSettings &s) const
{
    TPrefsPage::Store(s);
    for (int k = 0; k < KindCount; ++k) {
        (s.*Kinds[k].bg).store(m_bg[k]->Value());
        (s.*Kinds[k].fg).store(m_fg[k]->Value());
    }
    const QString family = m_font->currentFont().family();
    // If "Tahoma" is stored but the box fell back to "Arial", leaving it alone saves "Tahoma"
    // again; picking "Courier" saves "Courier". An empty stored name likewise stays empty until
    // another family is picked.
    s.LogFontName = family == m_font->property("shownFamily").toString() ? m_fontLoaded : family;
}
