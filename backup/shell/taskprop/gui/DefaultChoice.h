#pragma once
// The pair of radio buttons of a section that may use the program-wide defaults, and the
// task's own controls below them (enabled only for the task's own settings).

#include <QWidget>

class QRadioButton;

class TDefaultChoice : public QWidget
{
    Q_OBJECT
public:
    TDefaultChoice(const QString &customCaption, QWidget *custom, QWidget *parent = nullptr);
    bool UseDefault() const;
    void SetUseDefault(bool useDefault);
    QRadioButton *DefaultButton() const { return m_default; }
    QRadioButton *CustomButton() const { return m_custom; }
    // Enables the task's own controls when they are chosen (the state rule of the section).
    void ApplyState();

private:
    QRadioButton *m_default;
    QRadioButton *m_custom;
    QWidget *m_content;
};
