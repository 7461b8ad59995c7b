#pragma once

#include "program/Listing.h"
#include "program/ProgramBuffer.h"

#include <QLocale>

#include <cstdint>
#include <vector>

namespace kv512 {

// The changes that turn the listing of one program into the listing of the
// next: one run of lines replaced, then single lines changed elsewhere. Line
// numbers count in the new listing.
struct ListingPatch
{
    enum class Change {
        Text,    // the whole line, text and colour
        Number,  // only the three digits of the line number
        Colour,  // only the colour
    };
    struct Line
    {
        int index = 0;
        Change change = Change::Text;
        ListingLine line; // Number: line.text holds the three digits
    };

    int at = 0;                          // first line of the replaced run
    int removed = 0;                     // lines of the old listing taken out there
    std::vector<ListingLine> inserted;   // lines put in their place
    std::vector<Line> lines;             // ascending, outside the run

    bool empty() const { return removed == 0 && inserted.empty() && lines.empty(); }
    // Lines whose text or colour the patch writes.
    int touchedLines() const { return int(inserted.size() + lines.size()); }
};

// Remembers the program the listing control shows, so that after an edit
// only the lines that differ are written: the edited or moved lines, the
// jump targets renumbered, the line numbers shifted by an insertion or a
// deletion, the colours carried into lines without a motor of their own.
class ListingTracker
{
public:
    // The listing shows `buffer` in `layout`, as a full rebuild puts it.
    std::vector<ListingLine> rebuild(const ProgramBuffer &buffer, ListingLayout layout,
                                     const QLocale &locale = QLocale());
    // The control no longer shows what was remembered (it was cleared or
    // written by someone else): the next showing must be a full rebuild.
    void forget() { m_valid = false; }
    // A patch can bring the control from what it shows to `layout`.
    bool canPatch(ListingLayout layout) const { return m_valid && layout == m_layout; }
    // The patch from the remembered program to `buffer`; remembers `buffer`.
    // Only when canPatch(layout).
    ListingPatch patch(const ProgramBuffer &buffer, ListingLayout layout, const QLocale &locale = QLocale());

    int shownLines() const { return m_shown.commandCount(); }

private:
    ProgramBuffer m_shown;
    std::vector<std::uint32_t> m_colours;
    ListingLayout m_layout = ListingLayout::FourColumns;
    bool m_valid = false;
};

} // namespace kv512
