/*
 * Turns the listing's text into printable lines and prints them on a PrintSurface. print() opens
 * the document, sizes the font with fitFont(), and draws the lines, starting a new page after
 * every LinesPerPage lines.
 */
#include "files/ListingPrint.h"

#include <algorithm>

namespace kv512::ListingPrint {

QStringList linesOf(const QString &listingText)
{
    QString text = listingText;
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    // A trailing newline leaves one empty element: "a\nb\n" gives ["a","b"].
    if (lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

int fitFont(PrintSurface &surface, const QStringList &lines)
{
    const QSize page = surface.pageSize();
    const int width = page.width() - 2 * Margin;
    const int height = page.height() - 2 * Margin;

    qsizetype longest = ListingWidth;
    for (const QString &line : lines)
        longest = std::max(longest, line.size());
    // Fixed pitch: a line of that many digits is as wide as the widest line.
    const QString widest(longest, QLatin1Char('0'));

    const auto fits = [&](int pixels) {
        surface.setFontPixelSize(pixels);
        return qint64(surface.lineHeight()) * LinesPerPage <= height && surface.textWidth(widest) <= width;
    };

    int low = 1;
    // The upper bound is MaxPointSize points in device dots: at 1200 dpi, 1200*12/72 = 200. The
    // std::max keeps it at 1 or more when the resolution is below 6.
    int high = std::max(1, surface.resolution() * MaxPointSize / 72);
    if (!fits(low)) {
        surface.setFontPixelSize(low);
        return low;
    }
    while (low < high) {
        // Rounding mid up makes low = mid always move forward; with low 1 and high 2, mid is 2.
        const int mid = low + (high - low + 1) / 2;
        if (fits(mid))
            low = mid;
        else
            high = mid - 1;
    }
    // The last fits() call may have tried a larger size that failed, so the chosen size is set
    // again.
    surface.setFontPixelSize(low);
    return low;
}

bool print(PrintSurface &surface, const QStringList &lines)
{
    if (!surface.beginDocument())
        return false;
    fitFont(surface, lines);
    const int lineHeight = surface.lineHeight();
    int onPage = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Index 90 is the first line on the second page, drawn at the top margin.
        if (i > 0 && i % LinesPerPage == 0) {
            surface.newPage();
            onPage = 0;
        }
        surface.drawText(Margin, Margin + lineHeight * onPage, lines.at(i));
        ++onPage;
    }
    return surface.endDocument();
}

} // namespace kv512::ListingPrint
