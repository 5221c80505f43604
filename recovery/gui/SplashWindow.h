#pragma once
// The start-up window that shows the drives being examined. It hides itself a few seconds after
// the last drive (or on a click) and lives for the whole run.

#include <QWidget>

class QLabel;
class QTimer;

class TSplashWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TSplashWindow(int delaySeconds, QWidget *parent = nullptr);
    void Examining(const QString &drive); // restarts the closing timer

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_text;
    QTimer *m_timer;
};
