// The real program's entry point, as built, with the toolkit's entry replaced by
// entry_preload.cpp.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

TEST(EntryTest, AssertionsStayOnAndReportTheirTextFileAndLine)
{
    const std::filesystem::path stderrPath =
        std::filesystem::temp_directory_path() / ("phrasello-entry-" + std::to_string(getpid()));
    // Sanitizer builds: the replacement comes before the sanitizer's own library.
    const std::string command =
        std::string("ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" ") + "LD_PRELOAD='" +
        PHRASELLO_ENTRY_PRELOAD + "' '" + PHRASELLO_PROGRAM + "' 2>'" + stderrPath.string() + "'";
    const int nStatus = std::system(command.c_str());
    std::ostringstream errors;
    errors << std::ifstream(stderrPath).rdbuf();
    std::filesystem::remove(stderrPath);

    EXPECT_EQ(nStatus, 0);
    const std::string text = errors.str();
    EXPECT_NE(text.find("the program's own assertion"), std::string::npos) << text;
    EXPECT_NE(text.find("entry_preload.cpp(9)"), std::string::npos) << text;
}

} // namespace
