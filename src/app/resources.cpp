#include "app/resources.h"

#include "app/embedded_files.h"

#include <wx/bitmap.h>
#include <wx/filesys.h>
#include <wx/fs_mem.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/xrc/xmlres.h>

namespace
{

const char s_szXrcName[] = "XRC_resource/phrasello.xrc";
const char s_szDummyName[] = "XRC_resource/dummy_file";

} // namespace

void InitXmlResource()
{
    // A file that opens proves that some earlier code has registered the handler
    // for "memory:"; a second handler must not be added.
    wxMemoryFSHandler::AddFile(s_szDummyName, wxString("dummy one"));
    wxFileSystem fileSystem;
    wxFSFile* pProbe = fileSystem.OpenFile(wxString("memory:") + s_szDummyName);
    wxMemoryFSHandler::RemoveFile(s_szDummyName);
    if (pProbe != nullptr)
        delete pProbe;
    else
        wxFileSystem::AddHandler(new wxMemoryFSHandler);

    wxMemoryFSHandler::AddFileWithMimeType(s_szXrcName, g_abPhraselloXrc, g_cbPhraselloXrc,
                                           "text/xml");
    // A document that fails here shows up later as a failed panel load.
    wxXmlResource::Get()->Load(wxString("memory:") + s_szXrcName);
}

wxIconBundle GetMainIcons()
{
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);

    struct EmbeddedPng
    {
        const unsigned char* pb;
        std::size_t cb;
    };
    const EmbeddedPng aImages[] = {
        {g_abIcon16Png, g_cbIcon16Png},
        {g_abIcon32Png, g_cbIcon32Png},
        {g_abIcon48Png, g_cbIcon48Png},
    };

    wxIconBundle icons;
    for (const EmbeddedPng& png : aImages)
    {
        wxMemoryInputStream stream(png.pb, png.cb);
        const wxImage image(stream, wxBITMAP_TYPE_PNG);
        if (!image.IsOk())
            continue; // the toolkit has logged why
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(image));
        icons.AddIcon(icon);
    }
    return icons;
}
