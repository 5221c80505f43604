#pragma once
// The frame every page of the settings maintenance wizard shares: a bold heading and the
// page's own controls below it.

#include <QWidget>

class QLabel;
class QVBoxLayout;

class TMaintPage : public QWidget
{
    Q_OBJECT
public:
    TMaintPage(const QString &objectName, const QString &heading, QWidget *parent = nullptr);

    void SetHeading(const QString &text);
    QString Heading() const;

protected:
    // Where a page adds its controls, below the heading.
    QVBoxLayout *Body() const { return m_body; }

private:
    QLabel *m_heading;
    QVBoxLayout *m_body;
};
