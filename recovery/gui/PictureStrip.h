#pragma once
// The picture strip on the wizard's left: the product name and the steps, the current one
// highlighted.

#include <QStringList>
#include <QWidget>

class TPictureStrip : public QWidget
{
    Q_OBJECT
public:
    explicit TPictureStrip(QWidget *parent = nullptr);
    void SetStep(int page);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_page = 0;
    QStringList m_steps;
};
