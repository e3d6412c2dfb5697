// The settings file on the disk: whether it can be read, where a link leads, and a save that
// replaces it whole or not at all. POSIX calls; paths in the file system's encoding.
#pragma once

#include <optional>
#include <string>

#include <wx/string.h>

// Why the file cannot be loaded (it cannot be opened or read, is no plain file, is larger
// than any settings file of ours, or nests its groups deeper than the toolkit survives);
// empty when it can, and when there is none.
wxString WhyUnreadable(const std::string& strPath);

// The file a symbolic link leads to, through any chain of links; strPath itself when it is
// not a link. Nothing for a loop or a link that cannot be read.
std::optional<std::string> FinalTarget(std::string strPath);

// Removes what interrupted saves left beside strPath: plain files of the temporary name
// pattern, old enough that no save can still be writing them.
void RemoveLeftovers(const std::string& strPath);

// Writes the whole text to a temporary file beside strPath, flushes it to the disk and
// renames it over strPath, so a crash or a full disk leaves the old file as it was.
bool ReplaceFile(const std::string& strPath, const std::string& strText);
