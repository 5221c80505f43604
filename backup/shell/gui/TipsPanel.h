#pragma once
// The tips panel: the program's 40 tips, stepped through with wrap-around. A tip that starts
// with "/" names its help topic up to the first blank; "More Help" opens it.

#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;

class TTipsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TTipsPanel(QWidget *parent = nullptr);

    static const QStringList &Tips();
    static QString TipTopic(const QString &tip); // empty when the tip has none
    static QString TipText(const QString &tip);  // the tip without its topic

    // Shows the tip at `index` (wrapped into the list) and remembers it in LastTip.
    void ShowTip(int index);
    void NextTip();
    void PreviousTip();
    int Current() const { return m_index; }
    QString CurrentText() const;
    bool MoreHelpEnabled() const;

signals:
    void helpRequested(const QString &topic);

private:
    QLabel *m_text = nullptr;
    QPushButton *m_more = nullptr;
    int m_index = 0;
};
