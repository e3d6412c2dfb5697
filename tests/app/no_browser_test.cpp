// A web link through the toolkit's real launch on a machine with no browser. The toolkit asks
// GLib, which reads where the desktop entries live once, as the toolkit starts; so this
// program hides every browser from itself before main().
#include "support/window_test.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/frame.h"

namespace
{

namespace fs = std::filesystem;

// No program on the path, no desktop entry, no desktop to ask. The data folder keeps the
// MIME database, without which GTK cannot load its own icons.
class NoBrowserAnywhere
{
public:
    NoBrowserAnywhere()
    {
        std::string strTemplate = fs::temp_directory_path() / "phrasello-no-browser-XXXXXX";
        if (!mkdtemp(strTemplate.data()))
            return;
        m_folder = strTemplate;
        fs::create_directory_symlink("/usr/share/mime", m_folder / "mime");
        for (const char* pszName : {"PATH", "XDG_DATA_DIRS", "XDG_DATA_HOME", "XDG_CONFIG_DIRS"})
            setenv(pszName, m_folder.c_str(), 1);
        for (const char* pszName : {"BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                                    "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION"})
            unsetenv(pszName);
    }
    ~NoBrowserAnywhere()
    {
        std::error_code error;
        fs::remove_all(m_folder, error);
    }

private:
    fs::path m_folder;
} g_noBrowserAnywhere;

class NoBrowserTest : public WindowTest
{
};

TEST_F(NoBrowserTest, AWebLinkShowsOnlyTheBoxWithTheAddress)
{
    WFrame* pFrame = ShowMainFrame();
    ShownMessageBox box;

    wxTEST_DIALOG(ChooseMenuItem(pFrame, ID_ONLINE_MANUAL), ExpectMessageBox(&box));
    FlushEvents(); // the log shows its boxes at idle time

    EXPECT_EQ(box.count, 1);
    EXPECT_EQ(box.caption, "D'oh!");
    EXPECT_EQ(TakeLoggedErrors(), std::vector<std::string>{}) << "the toolkit's own box";
}

} // namespace
