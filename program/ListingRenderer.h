#pragma once

#include "program/Listing.h"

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
    static void placeCaret(QPlainTextEdit *view, int caretLine);
};

} // namespace kv512
