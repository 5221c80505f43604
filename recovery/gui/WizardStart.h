#pragma once
// The recovery program with its windows: reads the settings, starts the engine, shows the
// splash window and the wizard, and writes the settings back once at exit.
//
//   thimbleshorepro [--image FILE]... [--images-only] [--registry FILE]

#include <QStringList>

class QApplication;

// Runs the wizard until its window closes; returns the exit status (2 for wrong usage).
int RunWizard(QApplication &app, const QStringList &arguments);

// The usage text of the windowed program.
QString WizardUsage();
