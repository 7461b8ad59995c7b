/*
 * Keeps the listing control in step with the program without redrawing every line. rebuild()
 * builds the full listing and remembers the buffer, each line's colour and the layout. patch()
 * compares the remembered buffer with a new one and returns a ListingPatch, then remembers the new
 * buffer and colours for the next call. A patch holds one run of inserted or removed lines where
 * the command count changed, plus per-line rewrites of text, number or colour for the lines
 * outside that run.
 */
#include "program/ListingTracker.h"

#include <algorithm>

namespace kv512 {

namespace {

// Byte-for-byte comparison of record i in `a` with record j in `b` over all CommandRecord::Size
// bytes; one differing byte means the line's text must be rewritten.
bool sameRecord(const ProgramBuffer &a, int i, const ProgramBuffer &b, int j)
{
    for (int k = 0; k < CommandRecord::Size; ++k)
        if (a.byteAt(i, k) != b.byteAt(j, k))
            return false;
    return true;
}

} // namespace

std::vector<ListingLine> ListingTracker::rebuild(const ProgramBuffer &buffer, ListingLayout layout,
                                                 const QLocale &locale)
{
    std::vector<ListingLine> lines = Listing::build(buffer, layout, locale);
    m_shown = buffer;
    m_colours.resize(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        m_colours[i] = lines[i].rgb;
    m_layout = layout;
    m_valid = true;
    return lines;
}

ListingPatch ListingTracker::patch(const ProgramBuffer &buffer, ListingLayout layout, const QLocale &locale)
{
    ListingPatch patch;
    const int oldCount = m_shown.commandCount();
    const int newCount = buffer.commandCount();
    const int shift = newCount - oldCount;
    std::vector<std::uint32_t> colours = Listing::lineColours(buffer);
    const auto colourOf = [&colours](int line) { return colours[std::size_t(line)]; };
    const auto fullLine = [&](int line) {
        return ListingLine{Listing::line(buffer.record(line), line, layout, locale), colourOf(line)};
    };

    // Lines came or went where the commands stop being the same ones; with
    // as many lines as before, every line keeps its place.
    const int common = std::min(oldCount, newCount);
    int at = common;
    if (shift != 0) {
        at = 0;
        while (at < common && ProgramBuffer::sameCommandBesidesTarget(m_shown, at, buffer, at))
            ++at;
    }
    patch.at = at;
    patch.removed = std::max(0, -shift);
    for (int line = at; line < at + std::max(0, shift); ++line)
        patch.inserted.push_back(fullLine(line));

    // Each remaining line against the old line that showed the same place
    // in the program.
    const auto compare = [&](int line, int old) {
        const bool colourChanged = colourOf(line) != m_colours[std::size_t(old)];
        // Differing bytes, or a moved line whose colour also changed, get the whole line; a moved
        // line with the same colour gets only its number; a line in its old place gets only its
        // colour; an unchanged line gets nothing.
        if (!sameRecord(buffer, line, m_shown, old) || (line != old && colourChanged)) {
            patch.lines.push_back({line, ListingPatch::Change::Text, fullLine(line)});
        } else if (line != old) {
            patch.lines.push_back(
                {line, ListingPatch::Change::Number, {Listing::linePrefix(line).left(3), colourOf(line)}});
        } else if (colourChanged) {
            patch.lines.push_back({line, ListingPatch::Change::Colour, {QString(), colourOf(line)}});
        }
    };
    for (int line = 0; line < at; ++line)
        compare(line, line);
    for (int line = at + std::max(0, shift); line < newCount; ++line)
        compare(line, line - shift);

    m_shown = buffer;
    m_colours = std::move(colours);
    m_layout = layout;
    m_valid = true;
    return patch;
}

} // namespace kv512
