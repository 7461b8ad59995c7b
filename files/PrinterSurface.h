#pragma once

#include "common/Dialogs.h"
#include "files/ListingPrint.h"
#include "files/Printing.h"

#include <QFont>
#include <QPainter>

class QPrinter;
class QWidget;

namespace kv512 {

// The printout on a QPrinter (a real printer, or a PDF file).
class PrinterSurface : public PrintSurface
{
public:
    explicit PrinterSurface(QPrinter &printer);

    bool beginDocument() override;
    void newPage() override;
    bool endDocument() override;
    QSize pageSize() const override;
    int resolution() const override;
    void setFontPixelSize(int pixels) override;
    int lineHeight() const override;
    int textWidth(const QString &text) const override;
    void drawText(int x, int top, const QString &text) override;

private:
    QPrinter &m_printer;
    QPainter m_painter;
    QFont m_font;
};

// PrintButtonClick: the print dialog, then the listing on the chosen printer.
// Cancelling the dialog prints nothing.
PrintOutcome printListing(Dialogs &dialogs, QWidget *parent, const QStringList &lines);

// The platform's print dialog on `printer`; false when cancelled.
bool runPrintDialog(QWidget *parent, QPrinter &printer);

// The listing on a printer that is already set up (tests print to PDF).
bool printListingTo(QPrinter &printer, const QStringList &lines);

} // namespace kv512
