#pragma once
// The log view's find dialog: the text, match case, whole word (offered, not used by the
// search) and the direction.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;

class TLogFindDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TLogFindDialog(QWidget *parent = nullptr);
    void SetText(const QString &text);
    QString Text() const;
    bool MatchCase() const;
    bool Down() const;

private:
    QLineEdit *m_text = nullptr;
    QCheckBox *m_case = nullptr;
    QCheckBox *m_word = nullptr;
    QRadioButton *m_down = nullptr;
};
