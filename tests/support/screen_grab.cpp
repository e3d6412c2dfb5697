/*
 * Reads screen areas from the X server into ScreenPicture values of 0xRRGGBB pixels and compares
 * them. GrabScreen opens a display connection of its own for each call. SettledScreen repeats it,
 * running the event loop between grabs, until the grabs stop changing. Crop, Save and
 * CountStrongDifferences work on pictures taken this way.
 */
#include "support/screen_grab.h"

#include "support/window_test.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

#include <wx/image.h>

namespace
{

int Channel(std::uint32_t nRgb, int nShift)
{
    // 0x12AB34 with shift 8 gives 0xAB.
    return static_cast<int>((nRgb >> nShift) & 0xFF);
}

} // namespace

ScreenPicture ScreenPicture::Crop(const wxRect& part) const
{
    ScreenPicture cropped;
    // Only the overlap is copied; with no overlap the result has no pixels. Source indexes are row
    // by row, relative to this picture's origin.
    cropped.rect = part.Intersect(rect);
    // GetBottom and GetRight are inclusive, hence the + 1.
    for (int y = cropped.rect.y; y < cropped.rect.GetBottom() + 1; ++y)
        for (int x = cropped.rect.x; x < cropped.rect.GetRight() + 1; ++x)
            cropped.pixels.push_back(
                pixels[static_cast<std::size_t>(y - rect.y) * rect.width + (x - rect.x)]);
    return cropped;
}

bool ScreenPicture::Save(const std::string& strFileName) const
{
    if (rect.IsEmpty())
        return false;
    // wxImage data is three bytes per pixel, row by row, the same order as pixels.
    wxImage image(rect.width, rect.height);
    unsigned char* pData = image.GetData();
    for (std::uint32_t nRgb : pixels)
    {
        *pData++ = static_cast<unsigned char>(Channel(nRgb, 16));
        *pData++ = static_cast<unsigned char>(Channel(nRgb, 8));
        *pData++ = static_cast<unsigned char>(Channel(nRgb, 0));
    }
    return image.SaveFile(ArtefactPath(strFileName), wxBITMAP_TYPE_PNG);
}

std::optional<ScreenPicture> GrabScreen(const wxRect& rect)
{
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return std::nullopt;
    std::optional<ScreenPicture> picture;
    // Outside the screen the server answers with an error, which would end the process.
    const int nScreen = DefaultScreen(pDisplay);
    const wxRect screen(0, 0, DisplayWidth(pDisplay, nScreen), DisplayHeight(pDisplay, nScreen));
    XImage* pImage = nullptr;
    // Checking containment first keeps XGetImage from being asked for an area off the screen.
    if (!rect.IsEmpty() && screen.Contains(rect))
        pImage = XGetImage(pDisplay, DefaultRootWindow(pDisplay), rect.x, rect.y,
                           static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height),
                           AllPlanes, ZPixmap);
    if (pImage)
    {
        picture.emplace();
        picture->rect = rect;
        picture->pixels.reserve(static_cast<std::size_t>(rect.width) * rect.height);
        for (int y = 0; y < rect.height; ++y)
            for (int x = 0; x < rect.width; ++x)
                picture->pixels.push_back(XGetPixel(pImage, x, y) & 0xFFFFFF);
        XDestroyImage(pImage);
    }
    XCloseDisplay(pDisplay);
    return picture;
}

ScreenPicture SettledScreen(const wxRect& rect)
{
    std::optional<ScreenPicture> previous;
    int nSame = 0;
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            std::optional<ScreenPicture> now = GrabScreen(rect);
            // Counts consecutive equal grabs; a failed grab or a change starts over, so six equal
            // grabs in a row are needed.
            nSame = now && previous && *now == *previous ? nSame + 1 : 0;
            previous = std::move(now);
            return nSame >= 5;
        }))
        << "the screen did not settle";
    return previous.value_or(ScreenPicture());
}

int CountStrongDifferences(const ScreenPicture& a, const ScreenPicture& b)
{
    // Pictures of different places count as differing in every pixel of the larger one.
    if (a.rect != b.rect)
        return static_cast<int>(std::max(a.pixels.size(), b.pixels.size()));
    int nCount = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        for (int nShift : {16, 8, 0})
            if (std::abs(Channel(a.pixels[i], nShift) - Channel(b.pixels[i], nShift)) > 64)
            {
                ++nCount;
                break;
            }
    return nCount;
}
