#pragma once
// The splash window: stay-on-top, centred, closes itself after 2500 ms or on a click. Around
// the turn of the year it shows the New Year picture.

#include <QDate>
#include <QWidget>

class TSplashWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TSplashWindow(const QDate &today = QDate::currentDate());
    // True from 16 December to 15 January: 31 December of this year (of the previous year in
    // January) is at most 15 days away.
    static bool NewYearPicture(const QDate &today);
    bool ShowsNewYear() const { return m_newYear; }
    static constexpr int LifetimeMs = 2500;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;

private:
    bool m_newYear;
};
