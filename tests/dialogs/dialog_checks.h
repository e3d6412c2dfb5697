// Small checks shared by the dialog tests.
#pragma once

#include "support/window_test.h"

#include <wx/window.h>

#include <cstdlib>
#include <string>
#include <vector>

// The direct children of pParent of class T, in the order they were created.
template <class T> std::vector<T*> ChildrenOf(wxWindow* pParent)
{
    std::vector<T*> found;
    for (wxWindow* pChild : pParent->GetChildren())
        if (auto* p = dynamic_cast<T*>(pChild))
            found.push_back(p);
    return found;
}

// A dialog opened from the frame belongs to it and stands centred over it.
inline void ExpectCentredOnFrame(wxWindow* pDlg, wxWindow* pFrame)
{
    EXPECT_EQ(pDlg->GetParent(), pFrame);
    const wxRect dialog = pDlg->GetScreenRect();
    const wxRect frame = pFrame->GetScreenRect();
    const wxPoint offset =
        (dialog.GetPosition() + dialog.GetSize() / 2) - (frame.GetPosition() + frame.GetSize() / 2);
    EXPECT_LE(std::abs(offset.x), 1) << "dialog " << dialog.x << "," << dialog.y;
    EXPECT_LE(std::abs(offset.y), 1) << "frame " << frame.x << "," << frame.y;
}

// Saves a picture of a dialog that has just opened, as the screen shows it, in the artefact
// folder. GTK draws a new window some time after it is shown, so the screen is read once a
// second paint has followed the first. The screen is read by ImageMagick's import: the
// toolkit's screen device context keeps showing what the screen held at its first use.
// Test programs run side by side share one display, and another one's window may cover
// the dialog; to look at the pictures, run this program on its own.
inline void SaveDialogScreenshot(wxWindow* pDlg, const std::string& strFileName)
{
    int ctPaints = 0;
    auto onPaint = [&ctPaints](wxPaintEvent& event)
    {
        ++ctPaints;
        event.Skip();
    };
    pDlg->Bind(wxEVT_PAINT, onPaint);
    pDlg->Raise();
    for (int nPaints = 1; nPaints <= 2; ++nPaints)
    {
        pDlg->Refresh();
        EXPECT_TRUE(WaitUntil([&] { return ctPaints >= nPaints; }));
    }
    pDlg->Unbind(wxEVT_PAINT, onPaint);

    const wxRect rect = pDlg->GetScreenRect();
    const std::string strCommand = "/usr/bin/import -window root -crop " +
                                   std::to_string(rect.width) + "x" + std::to_string(rect.height) +
                                   "+" + std::to_string(rect.x) + "+" + std::to_string(rect.y) +
                                   " +repage '" + ArtefactPath(strFileName) + "'";
    EXPECT_EQ(std::system(strCommand.c_str()), 0) << strCommand;
}
