/*
 * Finds the listing line by scanning '\n' breaks from the text's start, one search per line before
 * it.
 */
#include "link/ListingSelection.h"

namespace kv512 {

std::optional<TextSpan> listingLineSpan(const QString &text, int lineIndex)
{
    if (lineIndex < 0)
        return std::nullopt;
    qsizetype start = 0;
    for (int line = 0; line < lineIndex; ++line) {
        const qsizetype br = text.indexOf(u'\n', start);
        if (br < 0)
            return std::nullopt;
        start = br + 1;
    }
    if (start >= text.size())
        return std::nullopt;
    qsizetype end = text.indexOf(u'\n', start);
    if (end < 0)
        end = text.size();
    return TextSpan{int(start), int(end - start)};
}

} // namespace kv512
