/*
 * Shows one element of a result list: picture, values and the start of its content. Show() asks
 * PictureOf() first, because that call also sets m_thumbnail, and the flag decides whether the
 * content box is shown and HeadOf() is run at all. HeadOf() has the element recovered into a
 * temporary folder and reads the first bytes, which ContentText() turns into text or a hex dump.
 * Pictures and heads are cached by element address, so Forget() has to be called when the list's
 * elements are replaced.
 */
#include "recovery/gui/PreviewPane.h"

#include "recovery/BaseElement.h"
#include "recovery/RecoveryDrive.h"
#include "recovery/UndelLib.h"

#include "common/Language.h"

#include <QDateTime>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {

// The most that is read for the content box; as a hex dump this makes 4096 / 16 = 256 lines.
constexpr qint64 kHeadBytes = 4096;
// HeadOf() has the whole file recovered before it reads the head, so this limit of 4,194,304 bytes
// bounds the work done for one selection.
constexpr qint64 kMaxPreviewFile = 4 * 1024 * 1024;

} // namespace

TPreviewPane::TPreviewPane(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    m_picture = new QLabel;
    m_picture->setFixedSize(100, 100);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_picture, 0, Qt::AlignTop);
    auto *form = new QFormLayout;
    auto value = [] {
        auto *l = new QLabel;
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    m_name = value();
    m_condition = value();
    m_created = value();
    m_size = value();
    m_type = value();
    form->addRow(LangStr("Name:", "strName"), m_name);
    form->addRow(LangStr("Condition:", "strCondition"), m_condition);
    form->addRow(LangStr("Created:", "strCreated"), m_created);
    form->addRow(LangStr("Size:", "strSize"), m_size);
    form->addRow(LangStr("Type:", "strType"), m_type);
    layout->addLayout(form, 1);
    m_content = new QPlainTextEdit;
    m_content->setReadOnly(true);
    m_content->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_content->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_content->setMaximumHeight(120);
    layout->addWidget(m_content, 2);
    setFixedHeight(124);
}

// A new element can be given the address of a deleted one. Without clearing both caches it would
// appear with the old element's picture and text.
void TPreviewPane::Forget()
{
    m_pictures.clear();
    m_heads.clear();
    Show(nullptr);
}

void TPreviewPane::Show(TBaseElement *e)
{
    // A call that arrives while another Show() is still running is dropped, so the two cannot mix
    // their values in the labels.
    if (m_busy)
        return;
    // Cleared before PictureOf(), which sets it to true for a thumbnail but does not reset it for
    // a new placeholder.
    m_thumbnail = false;
    if (!e) {
        m_picture->clear();
        for (QLabel *l : {m_name, m_condition, m_created, m_size, m_type})
            l->clear();
        m_content->clear();
        return;
    }
    m_busy = true;
    m_picture->setPixmap(PictureOf(*e));
    m_name->setText(e->DisplayName());
    m_condition->setText(e->Condition());
    // Created() counts days from 30 December 1899, with the time of day as the fraction: 2.5 is 1
    // January 1900, 12:00. One day is 86,400,000 ms. A raw value of 0 in the record leaves the
    // field blank instead of showing the start date.
    const double days = e->Created();
    m_created->setText(
        e->Record().Created == 0
            ? QString()
            : QLocale().toString(
                QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(qint64(days * 86400000.0)),
                QLocale::ShortFormat));
    m_size->setText(e->Size() < 0 ? QStringLiteral("-1") : ThousandsText(e->Size()));
    m_type->setText(e->TypeName());
    // With a thumbnail the text box is hidden and HeadOf() is skipped, which saves recovering the
    // file just to show its bytes.
    m_content->setVisible(!m_thumbnail);
    if (!m_thumbnail)
        m_content->setPlainText(ContentText(HeadOf(*e)));
    m_busy = false;
}

// Returns the cached picture or makes one, and sets m_thumbnail to match in both cases. The flag
// is stored beside the picture so that a cache hit can restore it.
QPixmap TPreviewPane::PictureOf(TBaseElement &e)
{
    auto it = m_pictures.constFind(&e);
    if (it != m_pictures.constEnd()) {
        m_thumbnail = it->second;
        return it->first;
    }
    QPixmap pix;
    if (TEngineBitmap *bmp = FileGetThumbnail(&e.Record())) {
        const QImage img(bmp->Pixels, bmp->Width, bmp->Height, bmp->BytesPerLine, QImage::Format_ARGB32);
        // A QImage built on foreign memory does not own its pixels; copy() takes them over before
        // BitmapFree() releases the engine's buffer.
        pix = QPixmap::fromImage(img.copy());
        BitmapFree(bmp);
        m_thumbnail = true;
    } else {
        // The placeholder: a framed square with the desktop's icon for the name.
        QImage img(96, 96, QImage::Format_ARGB32);
        img.fill(e.HasPreview() ? QColor(0xe8, 0xee, 0xf6) : QColor(0xf2, 0xf2, 0xf2));
        QPainter p(&img);
        p.setPen(QColor(0xa0, 0xa0, 0xa0));
        // A one-pixel outline covers one pixel more than the given width, so 95 reaches the last
        // column and row of the 96 x 96 image.
        p.drawRect(0, 0, 95, 95);
        QIcon icon = QFileIconProvider().icon(QFileInfo(e.DisplayName()));
        if (icon.isNull() || icon.availableSizes().isEmpty())
            icon = style()->standardIcon(QStyle::SP_FileIcon);
        // Centred: (96 - 32) / 2 = 32.
        p.drawPixmap(32, 32, icon.pixmap(32, 32));
        p.end();
        pix = QPixmap::fromImage(img);
    }
    m_pictures.insert(&e, {pix, m_thumbnail});
    return pix;
}

QByteArray TPreviewPane::HeadOf(TBaseElement &e)
{
    auto it = m_heads.constFind(&e);
    if (it != m_heads.constEnd())
        return *it;
    QByteArray head;
    // Unknown sizes (negative), empty files and files above the limit keep an empty head, and no
    // recovery is started for them.
    if (e.Size() > 0 && e.Size() <= kMaxPreviewFile) {
        // The folder and the recovered copy are deleted when this block ends; by then the inner
        // QFile has been closed and the bytes are in head.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("preview"));
        const std::wstring w = file.toStdWString();
        if (undellib::WaitJob(FileRecovery(w.c_str(), nullptr, nullptr, &e.Record()))) {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly))
                head = f.read(kHeadBytes);
        }
    }
    // An empty result is stored as well, so an element that could not be recovered is not tried
    // again at each selection until Forget().
    m_heads.insert(&e, head);
    return head;
}

// Treats the head as text when it has no zero byte and at least 95 % of its bytes are printable; a
// full head of 4096 bytes needs 3892 of them. Bytes from 0x80 up count as printable, so UTF-8 text
// with accents passes.
QString TPreviewPane::ContentText(const QByteArray &head)
{
    if (head.isEmpty())
        return QString();
    int printable = 0;
    for (char c : head) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 || c == '\n' || c == '\r' || c == '\t')
            ++printable;
    }
    if (!head.contains('\0') && printable * 100 >= head.size() * 95)
        return QString::fromUtf8(head);
    QString out;
    for (qsizetype at = 0; at < head.size(); at += 16) {
        const QByteArray line = head.mid(at, 16);
        QString hex, text;
        for (int i = 0; i < 16; ++i) {
            if (i < line.size()) {
                const auto u = static_cast<unsigned char>(line[i]);
                hex += QStringLiteral("%1 ").arg(u, 2, 16, QLatin1Char('0')).toUpper();
                text += u >= 0x20 && u < 0x7f ? QChar(char16_t(u)) : QChar(u'.');
            } else {
                // Fills a short last line so that the text column stays aligned: a head of 20
                // bytes has 4 bytes in its second line and 12 of these gaps.
                hex += QStringLiteral("   ");
            }
        }
        // hex and text go into one arg() call, which replaces both at once. In two calls, a "%3"
        // within the file's own characters could be taken for a place marker.
        out += QStringLiteral("%1  %2 %3\n").arg(at, 8, 16, QLatin1Char('0')).arg(hex, text);
    }
    return out;
}
