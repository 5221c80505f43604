#pragma once
// A folder field of the task properties dialog: typed or pasted text, "Browse..." with the
// desktop's folder dialog, and under it the expanded path when the text holds variables.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class TFolderField : public QWidget
{
    Q_OBJECT
public:
    // `chooserTitle`: the title of the folder dialog ("Specify source folder", ...).
    TFolderField(const QString &chooserTitle, QWidget *parent = nullptr);
    QLineEdit *Edit() const { return m_edit; }
    QPushButton *BrowseButton() const { return m_browse; }
    QString Text() const;
    void SetText(const QString &text);
    // Shows `expanded` under the field when it differs from the typed text.
    void ShowExpansion(const QString &expanded);
    QString ShownExpansion() const;

    // The last folder chosen in any folder dialog of the dialog during this program run.
    static QString LastChosen();

signals:
    void TextChanged();

private:
    void Browse();

    QLineEdit *m_edit;
    QPushButton *m_browse;
    QLabel *m_preview;
    QString m_title;
};
