/*
 * Supplies the printing functions: a linked-in set, when one was handed over, takes priority;
 * otherwise the module's functions are looked up and kept after the first success.
 */
#include "files/Printing.h"

#include "common/Modules.h"

namespace kv512 {

namespace {

Printing g_linked;
Printing g_loaded;

} // namespace

void setLinkedPrinting(const Printing &printing)
{
    g_linked = printing;
}

Printing printing(QString *error)
{
    if (g_linked)
        return g_linked;
    // A failed load caches nothing, so the next call tries the module again.
    if (!g_loaded) {
        const QString file = QString::fromLatin1(PrintModuleFile);
        const QStringList folders = moduleFolders();
        Printing found;
        found.printListing = reinterpret_cast<decltype(found.printListing)>(
            moduleFunction(file, PrintListingFunction, folders, error));
        // The dialog function is looked up only after the listing function was found, so `error`
        // describes the first lookup that failed.
        if (found.printListing)
            found.runPrintDialog = reinterpret_cast<decltype(found.runPrintDialog)>(
                moduleFunction(file, PrintDialogFunction, folders, error));
        // The result is cached only when both pointers were found.
        if (found)
            g_loaded = found;
    }
    return g_loaded;
}

} // namespace kv512
