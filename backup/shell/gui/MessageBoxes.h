#pragma once
// The program's message boxes (error, warning question, confirmation, information) with the
// captions of the conventions. Tests answer the next question in advance with SetNextAnswer.

#include <QMessageBox>

class QWidget;

namespace MessageBoxes {
void Error(QWidget *parent, const QString &text);
void Information(QWidget *parent, const QString &text);
// Yes/No questions; true for Yes.
bool Confirm(QWidget *parent, const QString &text);      // "Confirmation", question icon
bool WarnQuestion(QWidget *parent, const QString &text); // "Warning!", warning icon

// The next box is not shown: a question gets `answer`, a notice is only recorded.
void SetNextAnswer(QMessageBox::StandardButton answer);
// The text of the last box (shown or answered in advance).
QString LastText();
} // namespace MessageBoxes
