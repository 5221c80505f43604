#pragma once
// The recovery program without windows: for each drive given on the command line, the
// file-system scan, the cluster scan and the recovery of everything found into the target
// folder, as the wizard's auto-pilot does, without questions. Name collisions get numbered
// names; nothing is overwritten. Log lines go to `out`.
//
//   thimbleshorepro --headless --image FILE [--image FILE...] --target DIR [--whole-drive]
//                   [--all-types] [--keep-structure] [--drive DEVICE] [--registry FILE]
//
// Returns the exit status: 0 every drive scanned and recovered, 1 a failure (an unreadable image,
// an unusable target folder, a target on the scanned device), 2 wrong usage.

#include <QStringList>

class QTextStream;

int RunHeadless(const QStringList &arguments, QTextStream &out, QTextStream &err);

// The usage text printed for wrong usage and --help.
QString HeadlessUsage();
