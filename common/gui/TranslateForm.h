#pragma once
// Applies the loaded language file to one window and the components it owns: the window
// title, Caption and Hint (tool tip) of every named child widget and action, the lines of
// multi-line text boxes, the entries of combo boxes and the column titles of list and tree
// views. Does nothing when no language file is loaded. A translation never adds lines,
// entries or columns.

class QWidget;

void TranslateForm(QWidget *window);

// Puts back the English texts that an earlier TranslateForm replaced (where the window has
// not changed them since), then applies the loaded language file: a change of language on a
// window that is already open.
void RetranslateForm(QWidget *window);
// RetranslateForm for every top-level window of the program (named windows only).
void RetranslateOpenWindows();
