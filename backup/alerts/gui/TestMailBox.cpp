/*
 * Picks a critical or an information box by IsError; both block until the user closes them.
 */
#include "backup/alerts/gui/TestMailBox.h"

#include <QMessageBox>

void ShowTestMailResult(QWidget *parent, const TTestMailResult &result)
{
    if (result.IsError)
        QMessageBox::critical(parent, result.Caption, result.Text);
    else
        QMessageBox::information(parent, result.Caption, result.Text);
}
