#pragma once

#include "program/Listing.h"
#include "program/ListingTracker.h"

#include <vector>

class QPlainTextEdit;

namespace kv512 {

// Puts the listing lines into the listing control: one cursor, one edit
// block, one character format per line; then the caret goes to the start of
// `caretLine` (0-based; outside the listing: its end), nothing selected,
// scrolled into view, and the control takes the focus.
class ListingRenderer
{
public:
    // The control's fixed settings: read-only, no wrap, no undo, cream
    // background, "Courier New" 12 px.
    static void prepare(QPlainTextEdit *view);
    static void render(QPlainTextEdit *view, const std::vector<ListingLine> &lines, int caretLine);
    // Writes only the lines a patch names, in one edit block; the caret and
    // the scrolling end as render() leaves them.
    static void apply(QPlainTextEdit *view, const ListingPatch &patch, int caretLine);
    static void placeCaret(QPlainTextEdit *view, int caretLine);
};

} // namespace kv512
