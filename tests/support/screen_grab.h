// The X server's own pixels: what the user sees, not what a window would draw if asked now.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <wx/gdicmn.h>

struct ScreenPicture
{
    wxRect rect;                       // where on the screen it was taken
    std::vector<std::uint32_t> pixels; // 0xRRGGBB, row by row

    bool operator==(const ScreenPicture&) const = default;
    // The part of the picture that shows the screen area part (screen coordinates).
    ScreenPicture Crop(const wxRect& part) const;
    // Saves the picture as a PNG in the test artefact folder; UI thread only.
    bool Save(const std::string& strFileName) const;
};

// Takes rect (screen coordinates) from the X server through a connection of its own, so any
// thread may take it, also while the UI thread is blocked in a note. Empty when the display
// cannot be opened or rect does not lie on the screen.
std::optional<ScreenPicture> GrabScreen(const wxRect& rect);

// rect (screen coordinates) once nothing on it changes any more (a pressed button's shading
// fades); the test fails when it does not settle. UI thread only: it runs the event loop.
ScreenPicture SettledScreen(const wxRect& rect);

// The pixels in which two pictures of the same place differ as a letter differs from the
// background: the shading of a hovered or pressed button does not count.
int CountStrongDifferences(const ScreenPicture& a, const ScreenPicture& b);
