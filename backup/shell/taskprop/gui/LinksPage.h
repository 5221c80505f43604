#pragma once
// A page that introduces a group of pages ("Autorun and Schedule", "Advanced") with one
// link per page of the group.

#include "backup/shell/taskprop/gui/TaskPropPage.h"

#include <QList>
#include <QPair>

class TLinksPage : public TTaskPropPage
{
    Q_OBJECT
public:
    // `links`: caption and page number of each link; `intro` above them.
    TLinksPage(const QString &heading, const QString &intro, const QList<QPair<QString, int>> &links,
               QWidget *parent = nullptr);

signals:
    void PageRequested(int page);
};
