/*
 * Builds the alert window in one pass and closes it with the result code of the user's choice. The
 * button list from AlertButtons drives the row, the tab order and the Esc result. Closing goes
 * through done(): a button passes its own code, Esc passes m_escResult, and the close box or
 * reject() passes arClosed. Since the layout is fixed to its contents, the sizes set in the
 * constructor decide the window's size.
 */
#include "backup/alerts/gui/AlertDialog.h"

#include "backup/execution/AlertSink.h"
#include "common/Language.h"
#include "common/gui/TranslateForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QIcon PictureIcon(TAlertPicture picture, QStyle *style)
{
    switch (picture) {
    case TAlertPicture::Start: return style->standardIcon(QStyle::SP_MediaPlay);
    case TAlertPicture::File: return style->standardIcon(QStyle::SP_FileIcon);
    case TAlertPicture::Folder: return style->standardIcon(QStyle::SP_DirIcon);
    case TAlertPicture::DiskSpan: return style->standardIcon(QStyle::SP_DriveFDIcon);
    case TAlertPicture::Finish: return style->standardIcon(QStyle::SP_DialogApplyButton);
    case TAlertPicture::Error: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case TAlertPicture::Warning: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    }
    // Reached only by a value outside the listed pictures; the empty icon then gives a null
    // pixmap, which the constructor leaves unscaled.
    return QIcon();
}

} // namespace

TAlertDialog::TAlertDialog(const QString &taskName, TAlertKind kind, TAlertButtons buttons,
                           const QString &text, QWidget *parent)
    : QDialog(parent)
    , m_picture(AlertPicture(kind))
{
    setObjectName(QStringLiteral("AlertForm"));
    setWindowTitle(QStringLiteral("Brackenhold Alert"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setModal(true);

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgPicture"));
    // Some standard icons only come in small sizes; the picture is always 48 pixels.
    QPixmap pixmap = PictureIcon(m_picture, style()).pixmap(48, 48);
    if (!pixmap.isNull() && pixmap.width() < 48)
        pixmap = pixmap.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture->setPixmap(pixmap);
    picture->setMinimumWidth(48);
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    m_taskLine = new QLabel(
        LangStr(QStringLiteral("Task"), QStringLiteral("strTask")) + QStringLiteral(": ") + taskName, this);
    m_taskLine->setObjectName(QStringLiteral("lblTask"));
    m_taskLine->setTextFormat(Qt::PlainText);
    m_heading = new QLabel(AlertHeading(kind), this);
    m_heading->setObjectName(QStringLiteral("lblHeading"));
    m_heading->setTextFormat(Qt::PlainText);
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);

    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    m_message = new QLabel(text);
    m_message->setObjectName(QStringLiteral("lblMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFixedWidth(MessageWidth);
    m_message->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollMessage"));
    scroll->setWidget(m_message);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::StyledPanel);
    m_message->adjustSize();
    const int scrollBar = scroll->verticalScrollBar()->sizeHint().width();
    // Room for the vertical scroll bar is reserved even when it is hidden, so that it takes no
    // width from the text: with a 1 pixel frame and a 17 pixel bar, 400 + 2 + 17 = 419.
    scroll->setFixedWidth(MessageWidth + 2 * scroll->frameWidth() + scrollBar);
    // The box follows the text between 40 and 220 pixels. With a 1 pixel frame a height hint of
    // 100 gives 106, a hint of 20 is raised to 40 and one of 500 is held at 220, where the text
    // scrolls.
    scroll->setFixedHeight(qBound(40, m_message->sizeHint().height() + 2 * scroll->frameWidth() + 4, 220));

    // Buttons sit at fixed steps from each other's left edge; the row as a whole is centred.
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("pnlButtons"));
    const QList<TAlertButton> defs = AlertButtons(buttons);
    m_escResult = AlertEscResult(defs);
    const QSize buttonSize(75, 25);
    QWidget *previous = nullptr;
    for (int i = 0; i < defs.size(); ++i) {
        const TAlertButton &def = defs.at(i);
        auto *b = new QPushButton(def.Caption, row);
        b->setObjectName(def.Name);
        b->setProperty("alertLetter", AlertButtonLetters(def.Id));
        b->setGeometry(i * ButtonStep, 0, buttonSize.width(), buttonSize.height());
        // Only the first button starts as the default for Enter; autoDefault is off for the
        // others, otherwise one of them would take over as default on gaining focus.
        b->setAutoDefault(i == 0);
        b->setDefault(i == 0);
        const int result = def.Result;
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        if (previous)
            setTabOrder(previous, b);
        previous = b;
        m_buttons << b;
    }
    // The row has no layout, so its size must be set by hand. Three buttons have their left edges
    // at 0, 87 and 174 and need 2 * 87 + 75 = 249 pixels.
    row->setFixedSize((int(defs.size()) - 1) * ButtonStep + buttonSize.width(), buttonSize.height());

    auto *texts = new QVBoxLayout;
    texts->addWidget(m_taskLine);
    texts->addWidget(m_heading);
    texts->addWidget(scroll);
    auto *top = new QHBoxLayout;
    top->addWidget(picture);
    top->addLayout(texts, 1);
    auto *buttonsLine = new QHBoxLayout;
    buttonsLine->addStretch(1);
    buttonsLine->addWidget(row);
    buttonsLine->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(6);
    layout->addLayout(buttonsLine);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    if (!m_buttons.isEmpty())
        m_buttons.first()->setFocus();
    // The window's captions come from the language file; the three texts are this alert's
    // own and are set again afterwards.
    const QString taskLine = m_taskLine->text(), heading = m_heading->text();
    TranslateForm(this);
    m_taskLine->setText(taskLine);
    m_heading->setText(heading);
    m_message->setText(text);
}

QString TAlertDialog::TaskLine() const { return m_taskLine->text(); }

QString TAlertDialog::Heading() const { return m_heading->text(); }

QString TAlertDialog::Message() const { return m_message->text(); }

void TAlertDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // With no Esc result the key is still accepted but does nothing; passing it on would let
        // QDialog call reject() and close with arClosed.
        if (m_escResult != arNone)
            done(m_escResult);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAlertDialog::closeEvent(QCloseEvent *event)
{
    done(arClosed);
    event->accept();
}

// Replaces QDialog's Rejected code, so that a dismissal arriving this way reports an alert result.
void TAlertDialog::reject() { done(arClosed); }
