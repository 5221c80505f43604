#pragma once
// The group order dialog: the groups in their order, moved with Up and Down (or by dragging).

#include <QDialog>
#include <QStringList>

class QListWidget;

class TGroupOrderDialog : public QDialog
{
    Q_OBJECT
public:
    TGroupOrderDialog(const QStringList &groups, QWidget *parent = nullptr);
    QStringList Order() const;
    void MoveCurrent(int step);

private:
    QListWidget *m_list = nullptr;
};
