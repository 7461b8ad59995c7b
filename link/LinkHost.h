#pragma once

namespace kv512 {

// What the link needs from the window that shows the listing, beyond the
// shell operations it reports to the shell model. link/ itself knows no
// window.
class LinkHost
{
public:
    virtual ~LinkHost() = default;

    // Selects the 0-based line of the listing in ProgramView and gives it
    // the focus; a line beyond the listing selects nothing (see
    // ListingSelection.h).
    virtual void selectListingLine(int lineIndex) = 0;
};

} // namespace kv512
