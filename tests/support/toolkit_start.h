// Starts the toolkit for a test program on the test display.
#pragma once

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <optional>

// When many test programs start at once, the X server's queue of new connections fills up and
// it turns one away now and then (GTK then cannot open the display): this tries again, quietly
// but for the last try. newApp makes the application object of each try.
template <typename F> bool StartToolkit(int& argc, char** argv, F newApp)
{
    constexpr int TRIES = 10;
    for (int nTry = 1;; ++nTry)
    {
        wxApp::SetInstance(newApp());
        std::optional<wxLogNull> quiet;
        if (nTry < TRIES)
            quiet.emplace();
        if (wxEntryStart(argc, argv))
            return true;
        if (nTry == TRIES)
            return false;
        wxMilliSleep(50 * nTry);
    }
}
