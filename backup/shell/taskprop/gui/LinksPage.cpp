/*
 * Turns a list of captions and page numbers into link buttons, each of which emits PageRequested
 * with its number when clicked.
 */
#include "backup/shell/taskprop/gui/LinksPage.h"

#include <QCommandLinkButton>
#include <QVBoxLayout>

TLinksPage::TLinksPage(const QString &heading, const QString &intro, const QList<QPair<QString, int>> &links,
                       QWidget *parent)
    : TTaskPropPage(heading, parent)
{
    Body()->addWidget(Note(intro));
    for (const auto &link : links) {
        auto *button = new QCommandLinkButton(link.first, this); // "&&" shows as "&"
        button->setObjectName(QStringLiteral("link%1").arg(link.second));
        Body()->addWidget(button);
        // The number is copied for the lambda, which runs long after the loop variable is gone.
        const int page = link.second;
        connect(button, &QCommandLinkButton::clicked, this, [this, page] { emit PageRequested(page); });
    }
    Body()->addStretch(1);
}
