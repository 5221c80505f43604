#pragma once
// The preview panel under a result list: the engine's 96 x 96 thumbnail of a picture (or a
// placeholder), the element's values, and the start of its content as text or hex.

#include <QHash>
#include <QPixmap>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class TBaseElement;

class TPreviewPane : public QWidget
{
    Q_OBJECT
public:
    explicit TPreviewPane(QWidget *parent = nullptr);

    void Show(TBaseElement *element); // null clears the panel
    void Forget();                    // the list was rebuilt: cached pictures are dropped
    QLabel *Picture() const { return m_picture; }
    QPlainTextEdit *Content() const { return m_content; }
    bool HasThumbnail() const { return m_thumbnail; }

    // The start of a file as text when it reads as text, else as a hex dump (16 bytes a line).
    static QString ContentText(const QByteArray &head);

private:
    QPixmap PictureOf(TBaseElement &element);
    QByteArray HeadOf(TBaseElement &element);

    QLabel *m_picture;
    QLabel *m_name, *m_condition, *m_created, *m_size, *m_type;
    QPlainTextEdit *m_content;
    QHash<const TBaseElement *, QPair<QPixmap, bool>> m_pictures; // picture, is a thumbnail
    QHash<const TBaseElement *, QByteArray> m_heads;
    bool m_thumbnail = false;
    bool m_busy = false;
};
