#pragma once
// Applies the loaded language file to one window and the components it owns: the window
// title, Caption and Hint (tool tip) of every named child widget and action, the lines of
// multi-line text boxes, the entries of combo boxes and the column titles of list and tree
// views. Does nothing when no language file is loaded. A translation never adds lines,
// entries or columns.

class QWidget;

void TranslateForm(QWidget *window);
