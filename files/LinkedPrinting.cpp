// The printout linked into the program rather than loaded (the tests):
// linking this file in hands it over before main() runs.
#include "files/PrinterSurface.h"

namespace {

[[maybe_unused]] const bool handedOver = [] {
    kv512::Printing linked;
    linked.printListing = &kv512::printListing;
    linked.runPrintDialog = &kv512::runPrintDialog;
    kv512::setLinkedPrinting(linked);
    return true;
}();

} // namespace
