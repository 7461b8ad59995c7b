#pragma once

#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

namespace kv512 {

class Dialogs;

enum class PrintOutcome { Printed, Cancelled, Failed };

// The printout as the station reaches it. Printing needs Qt Print Support,
// which a station that never prints should not load at start: the printout
// lives in a module of its own (kv512-print.so), loaded at the first print.
struct Printing
{
    // PrintButtonClick: the print dialog, then the listing on the chosen
    // printer. Cancelling the dialog prints nothing.
    PrintOutcome (*printListing)(Dialogs &dialogs, QWidget *parent, const QStringList &lines) = nullptr;
    // The platform's print dialog on `printer`; false when cancelled.
    bool (*runPrintDialog)(QWidget *parent, QPrinter &printer) = nullptr;

    explicit operator bool() const { return printListing && runPrintDialog; }
};

// The module's file, and the names of its functions.
inline constexpr char PrintModuleFile[] = "kv512-print.so";
inline constexpr char PrintListingFunction[] = "kv512_print_listing";
inline constexpr char PrintDialogFunction[] = "kv512_run_print_dialog";

// A program with the printout linked in (the tests) hands it over here
// before the first print; the station has none and loads the module.
void setLinkedPrinting(const Printing &printing);

// The printout; empty with `error` saying why when the module cannot be
// loaded.
Printing printing(QString *error);

} // namespace kv512
