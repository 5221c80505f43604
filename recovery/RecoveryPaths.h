#pragma once
// Names and folders of recovered files: the target folder check, the sub-folder that keeps a
// file's place on its volume, names that are safe to write, and numbered names for collisions.

#include <QString>

// A target folder is usable when it is absolute and exists or can be created with its parents.
// (The other platform's character rules do not apply to "/" paths.)
bool ValidateAndCreateFolder(const QString &folder);

// The sub-folder that keeps a file's place: the folder part of its path on the volume without
// the leading "/", ending with "/"; empty for the volume's root and for a path that does not
// start with "/". Empty, "." and ".." parts are dropped, so a hostile name cannot climb out of
// the target folder.
QString KeepStructureSubFolder(const QString &volumePath);

// A found file's name as a single path component: "/" and NUL become "_", and "." or ".." (or
// nothing) become "_" + the name.
QString SafeFileName(const QString &name);

// The name split as the element names split: the part before the first occurrence of the
// extension (the text from the last "."), and the extension with its dot.
void SplitName(const QString &name, QString &base, QString &ext);

// folder + base + "_" + n + ext for the first n in 1..maxNumber whose name is free (no file,
// folder or link of that name). `hint` (start at 0) remembers the last number used for this
// name so that a run of collisions does not probe from 1 every time. Empty when all are taken.
QString NumberedFreeName(const QString &folder, const QString &base, const QString &ext, int &hint,
                         int maxNumber = 100000);

// Whether a name is taken: a file, a folder, or a link (dangling links included).
bool NameTaken(const QString &path);
