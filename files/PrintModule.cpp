// kv512-print.so: the printout as the station loads it at the first print.
#include "files/PrinterSurface.h"

extern "C" Q_DECL_EXPORT const char *kv512_module_version()
{
    return KV512_VERSION;
}

extern "C" Q_DECL_EXPORT kv512::PrintOutcome kv512_print_listing(kv512::Dialogs &dialogs, QWidget *parent,
                                                                 const QStringList &lines)
{
    return kv512::printListing(dialogs, parent, lines);
}

extern "C" Q_DECL_EXPORT bool kv512_run_print_dialog(QWidget *parent, QPrinter &printer)
{
    return kv512::runPrintDialog(parent, printer);
}
