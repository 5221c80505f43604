#pragma once
// Where balloons go: the notification-area icon of the GUI program, or desktop notifications.

#include <QString>

enum class TBalloonIcon { None, Information, Warning, Error };

class TBalloonSink
{
public:
    virtual ~TBalloonSink() = default;
    // Whether balloons shown now can reach the user at all.
    virtual bool Available() const = 0;
    // Shows one balloon; never blocks. `timeout` is the balloon time-out value (10 for alerts),
    // interpreted by the sink.
    virtual void ShowBalloon(const QString &title, const QString &text, TBalloonIcon icon, int timeout) = 0;
};
