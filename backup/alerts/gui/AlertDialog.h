#pragma once
// The modal, stay-on-top alert dialog: the task line, the heading of the alert kind with its
// picture, the message word-wrapped at 400 pixels in a scrolling area, and one button per
// letter of the button string in the string's order (87 pixels apart, the row centred, the
// first button first in the tab order). Esc chooses Stop, else OK, and does nothing when
// neither is offered; the close box gives arClosed.

#include "backup/alerts/AlertTexts.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;

class TAlertDialog : public QDialog
{
    Q_OBJECT
public:
    TAlertDialog(const QString &taskName, TAlertKind kind, TAlertButtons buttons, const QString &text,
                 QWidget *parent = nullptr);

    static constexpr int ButtonStep = 87;
    static constexpr int MessageWidth = 400;

    QList<QPushButton *> Buttons() const { return m_buttons; }
    QString TaskLine() const;
    QString Heading() const;
    QString Message() const;
    TAlertPicture Picture() const { return m_picture; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    QLabel *m_taskLine = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_message = nullptr;
    QList<QPushButton *> m_buttons;
    TAlertPicture m_picture;
    int m_escResult = arNone;
};
