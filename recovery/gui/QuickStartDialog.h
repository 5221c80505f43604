#pragma once
// The quick-start help shown on the first start: the help's quick-start page in a small window,
// with a link to the full help in the browser.

#include <QDialog>

class QTextBrowser;

class TQuickStartDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TQuickStartDialog(QWidget *parent = nullptr);
    QTextBrowser *Browser() const { return m_browser; }

private:
    QTextBrowser *m_browser;
};
