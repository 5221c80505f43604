#pragma once
// One page of the wizard: its title in a bold Arial line over the page's own contents.

#include <QWidget>

class QVBoxLayout;

class TWizardPage : public QWidget
{
    Q_OBJECT
public:
    explicit TWizardPage(const QString &title, QWidget *parent = nullptr);
    QString Title() const { return m_title; }

protected:
    QVBoxLayout *Body() const { return m_body; }

private:
    QString m_title;
    QVBoxLayout *m_body;
};
