// The base of every exercise panel: what the frame knows of the panel it shows.
#pragma once

#include <wx/panel.h>

// The frame constructs a panel with no window, loads its XRC panel into it
// (wxXmlResource::LoadPanel, the frame as parent), sends it the init-dialog event (where the
// panel finds its controls by XRC name and fills them from the settings), and deletes it on
// the next mode switch.
class WRaveroPanel : public wxPanel
{
public:
    WRaveroPanel() = default;

    // Called by the frame after the Setup dialog closed, whatever its result.
    virtual void OnSetupClosed() {}
};
