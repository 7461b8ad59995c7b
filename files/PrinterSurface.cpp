/*
 * Makes a QPrinter the PrintSurface: a QPainter draws on it, and font metrics are taken against
 * the printer, so every size is in printer dots. printListing() shows the print dialog through
 * Dialogs and then prints the lines with ListingPrint::print.
 */
#include "files/PrinterSurface.h"

#include <QFontMetrics>
#include <QPrintDialog>
#include <QPrinter>

namespace kv512 {

PrinterSurface::PrinterSurface(QPrinter &printer)
    : m_printer(printer), m_font(QStringLiteral("Courier New"))
{
    // If Courier New is missing, the typewriter hint and fixed pitch steer font matching toward a
    // monospaced substitute, which fitFont's width estimate relies on.
    m_font.setStyleHint(QFont::TypeWriter);
    m_font.setFixedPitch(true);
}

bool PrinterSurface::beginDocument()
{
    if (!m_painter.begin(&m_printer))
        return false;
    m_painter.setPen(Qt::black);
    m_painter.setFont(m_font);
    return true;
}

void PrinterSurface::newPage()
{
    m_printer.newPage();
}

bool PrinterSurface::endDocument()
{
    return m_painter.end();
}

QSize PrinterSurface::pageSize() const
{
    return QSize(m_printer.width(), m_printer.height());
}

int PrinterSurface::resolution() const
{
    return m_printer.resolution();
}

void PrinterSurface::setFontPixelSize(int pixels)
{
    m_font.setPixelSize(pixels);
    // Before beginDocument() the size is only stored in the font; beginDocument() then hands that
    // font to the painter.
    if (m_painter.isActive())
        m_painter.setFont(m_font);
}

int PrinterSurface::lineHeight() const
{
    // A QFontMetrics tied to the printer measures at the printer's resolution, not the screen's.
    return QFontMetrics(m_font, &m_printer).height();
}

int PrinterSurface::textWidth(const QString &text) const
{
    return QFontMetrics(m_font, &m_printer).horizontalAdvance(text);
}

void PrinterSurface::drawText(int x, int top, const QString &text)
{
    const QFontMetrics metrics(m_font, &m_printer);
    // QPainter places text by its baseline, so the ascent is added to turn `top` into the
    // baseline.
    m_painter.drawText(QPoint(x, top + metrics.ascent()), text);
}

PrintOutcome printListing(Dialogs &dialogs, QWidget *parent, const QStringList &lines)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!dialogs.print(parent, printer))
        return PrintOutcome::Cancelled;
    // A cancelled dialog gives Cancelled, while a document that failed to begin or end gives
    // Failed.
    return printListingTo(printer, lines) ? PrintOutcome::Printed : PrintOutcome::Failed;
}

bool runPrintDialog(QWidget *parent, QPrinter &printer)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool printListingTo(QPrinter &printer, const QStringList &lines)
{
    PrinterSurface surface(printer);
    return ListingPrint::print(surface, lines);
}

} // namespace kv512
