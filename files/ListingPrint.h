#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

namespace kv512 {

// Where the printout goes: a printer page through QPainter in the station, a
// recording surface in tests. Units are device units (printer dots).
class PrintSurface
{
public:
    virtual ~PrintSurface() = default;

    // Starts the document on its first page. False when the device refused.
    virtual bool beginDocument() = 0;
    virtual void newPage() = 0;
    // Finishes the document. False when it could not be completed.
    virtual bool endDocument() = 0;

    // Printable area of a page.
    virtual QSize pageSize() const = 0;
    // Dots per inch of the device.
    virtual int resolution() const = 0;

    // Selects the fixed-pitch printing font ("Courier New") at a pixel size.
    virtual void setFontPixelSize(int pixels) = 0;
    // Height of a line of text in the current font.
    virtual int lineHeight() const = 0;
    virtual int textWidth(const QString &text) const = 0;
    // Draws `text` with its left edge at x and its top at `top`.
    virtual void drawText(int x, int top, const QString &text) = 0;
};

// The paper printout of the program listing: the listing's lines exactly as
// they stand, 90 to a page, 200 units in from the left and top edges, in a
// fixed-pitch font sized so that a full page and the widest line fit.
namespace ListingPrint {

inline constexpr int Margin = 200;
inline constexpr int LinesPerPage = 90;
// Every listing line is padded to this many characters.
inline constexpr int ListingWidth = 105;
// The font never grows past this size, whatever room the page leaves.
inline constexpr int MaxPointSize = 12;

// The listing's lines from the text of ProgramView: one per line; the empty
// line after the last command does not count.
QStringList linesOf(const QString &listingText);

// Largest font pixel size at which LinesPerPage lines and the widest of
// `lines` (at least ListingWidth characters) fit inside the margins; 1 when
// even that does not fit. Leaves the surface set to that size.
int fitFont(PrintSurface &surface, const QStringList &lines);

// Prints `lines` as one document. An empty listing gives one empty page.
// Returns false when the surface failed to begin or to end the document.
bool print(PrintSurface &surface, const QStringList &lines);

} // namespace ListingPrint

} // namespace kv512
