// The functions the kv512-print module exports (and the tests link in).
#include "files/PrinterSurface.h"

extern "C" Q_DECL_EXPORT kv512::PrintOutcome kv512_print_listing(kv512::Dialogs &dialogs, QWidget *parent,
                                                                 const QStringList &lines)
{
    return kv512::printListing(dialogs, parent, lines);
}

extern "C" Q_DECL_EXPORT bool kv512_run_print_dialog(QWidget *parent, QPrinter &printer)
{
    return kv512::runPrintDialog(parent, printer);
}
