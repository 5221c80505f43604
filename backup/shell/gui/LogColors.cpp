/*
 * Converts colours between the settings' numbers and QColor, and picks the text and background
 * colours of a log row. LogRowColors chooses a pair of settings by the kind of entry and passes
 * both through ColorFromStored.
 */
#include "backup/shell/gui/LogColors.h"

#include "backup/config/Settings.h"

#include <QGuiApplication>
#include <QPalette>

QColor ColorFromStored(uint32_t value)
{
    // A top byte of 0xFF marks a system colour whose number is in the low byte: 0xFF000005 gives
    // the palette's Base.
    if ((value & 0xFF000000u) == 0xFF000000u) {
        // The few system colours the settings use; others fall back to the default.
        const QPalette pal = QGuiApplication::palette();
        switch (value & 0xFF) {
        case 5: return pal.color(QPalette::Base);       // window background
        case 8: return pal.color(QPalette::Text);       // window text
        case 15: return pal.color(QPalette::Button);    // button face
        case 13: return pal.color(QPalette::Highlight); // highlight
        case 14: return pal.color(QPalette::HighlightedText);
        default: return QColor();
        }
    }
    // Red is in the lowest byte, so 0x00FF8000 means red 0, green 128, blue 255.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// The top byte stays 0 and transparency is dropped. A system colour is therefore stored as the
// plain colour it had at that moment and no longer follows the palette.
uint32_t ColorToStored(const QColor &color)
{
    return uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16;
}

TLogRowColors LogRowColors(TLogKind kind, const QString &text)
{
    const TSettings &s = Settings();
    auto pair = [](uint32_t fg, uint32_t bg) {
        return TLogRowColors{ColorFromStored(fg), ColorFromStored(bg)};
    };
    switch (kind) {
    case lkTaskStarted:
    case lkTaskFinished:
    case lkTaskAborted:
    case lkInfo: return pair(s.LogSummaryColorFg, s.LogSummaryColorBg);
    case lkFile:
    case lkFolderOperation:
    case lkDiskSpan: return pair(s.LogFilesColorFg, s.LogFilesColorBg);
    case lkSkipped: return pair(s.LogSkippingColorFg, s.LogSkippingColorBg);
    case lkWarning: return pair(s.LogWarningsColorFg, s.LogWarningsColorBg);
    case lkError: return pair(s.LogErrorsColorFg, s.LogErrorsColorBg);
    case lkFtp:
        // Character 171 is the left guillemet; an FTP line starting with it gets the receive
        // colours, another one the send colours.
        if (text.startsWith(QChar(171)))
            return pair(s.LogFtpRecvColorFg, s.LogFtpRecvColorBg);
        return pair(s.LogFtpSendColorFg, s.LogFtpSendColorBg);
    case lkConsole: return pair(s.LogConsoleColorFg, s.LogConsoleColorBg);
    }
    // Reached for a kind outside the cases above, which gets default colours.
    return {};
}
