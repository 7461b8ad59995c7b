// The printout linked into the program rather than loaded (the tests):
// linking this file in hands the module's functions over before main() runs.
#include "files/Printing.h"

extern "C" kv512::PrintOutcome kv512_print_listing(kv512::Dialogs &dialogs, QWidget *parent,
                                                   const QStringList &lines);
extern "C" bool kv512_run_print_dialog(QWidget *parent, QPrinter &printer);

namespace {

[[maybe_unused]] const bool handedOver = [] {
    kv512::Printing linked;
    linked.printListing = &kv512_print_listing;
    linked.runPrintDialog = &kv512_run_print_dialog;
    kv512::setLinkedPrinting(linked);
    return true;
}();

} // namespace
