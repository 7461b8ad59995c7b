#pragma once

#include <QString>
#include <QStringList>

namespace kv512 {

// Parts of the station kept in modules of their own (the motion plot, the
// printout), each loaded when first used, so that a station that never uses
// one never loads the Qt libraries beneath it. Every module exports
// kv512_module_version, which must answer the program's own version.

// Where modules are looked for, in this order: beside the program (a build
// tree), then where the package installs them, relative to the program's
// folder.
QStringList moduleFolders();

// The function `function` of the module file `file` from the first of
// `folders` that has it; null with `error` saying why (not found, not
// loadable, another version, no such function). A module loaded stays
// loaded.
QFunctionPointer moduleFunction(const QString &file, const char *function, const QStringList &folders,
                                QString *error);

} // namespace kv512
