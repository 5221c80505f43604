#pragma once
// The frame of one page of a settings dialog with a navigator: a bold heading, a rule under
// it and the page's body. Pages add their controls to Body().

#include <QWidget>

class QLabel;
class QVBoxLayout;

class TPageFrame : public QWidget
{
    Q_OBJECT
public:
    // `headingName` is the heading label's object name (tests find the heading by it).
    TPageFrame(const QString &heading, const QString &headingName, QWidget *parent = nullptr);

    QString Heading() const { return m_heading; }

protected:
    QVBoxLayout *Body() const { return m_body; }
    // A control with an object name (tests and the translation find it by that name).
    template <typename W>
    W *Named(W *widget, const char *name)
    {
        widget->setObjectName(QLatin1String(name));
        return widget;
    }
    // A word-wrapped explanatory line.
    QLabel *Note(const QString &text);

private:
    QString m_heading;
    QVBoxLayout *m_body;
};
