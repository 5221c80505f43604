#pragma once
// The message box that follows a test message.

#include "backup/alerts/TestMail.h"

class QWidget;

void ShowTestMailResult(QWidget *parent, const TTestMailResult &result);
