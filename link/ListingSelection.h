#pragma once

#include <QString>

#include <optional>

namespace kv512 {

struct TextSpan
{
    int start = 0;
    int length = 0;
    bool operator==(const TextSpan &) const = default;
};

// Where the 0-based line `lineIndex` of a listing text lies: the character
// index at which it begins and the length of its text (line break not
// included). Lines are separated by '\n' (a trailing break ends the last
// line, it does not open another). No value for a line the text does not
// have, so the selection always stays within the text.
std::optional<TextSpan> listingLineSpan(const QString &text, int lineIndex);

} // namespace kv512
