#pragma once
// "Columns": which task-list columns show and in which order. OK puts the choice into the
// "ViewColumns" setting; the caller applies it to the list and saves.

#include <QDialog>

class QListWidget;
class QPushButton;

class TColumnSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    // `captions`: the six column titles in column order.
    TColumnSettingsDialog(const QStringList &captions, QWidget *parent = nullptr);

    // The shown columns in display order, as the list stands.
    QList<int> Order() const;
    void SetOrder(const QList<int> &order);
    QListWidget *List() const { return m_list; }
    void MoveCurrent(int step);
    void accept() override;

private:
    void UpdateButtons();

    QStringList m_captions;
    QListWidget *m_list;
    QPushButton *m_up;
    QPushButton *m_down;
};
