// Catches the toolkit's assertions while in scope, so a test can check which were reported.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include <wx/debug.h>

// Installs its own assertion handler for its lifetime and puts the previous one back.
// Catchers nest; the innermost one records. Assertions from other threads are recorded too.
class AssertCatcher
{
public:
    struct Caught
    {
        std::string file;
        std::string function;
        std::string condition; // the checked expression as written in the source
        std::string message;   // the text passed with it
    };

    AssertCatcher();
    ~AssertCatcher();
    AssertCatcher(const AssertCatcher&) = delete;
    AssertCatcher& operator=(const AssertCatcher&) = delete;

    std::vector<Caught> All() const;
    // The messages in the order reported.
    std::vector<std::string> Messages() const;
    std::size_t Count() const;
    void Clear();

private:
    static void Handle(const wxString& file, int line, const wxString& function,
                       const wxString& condition, const wxString& message);

    mutable std::mutex m_mutex;
    std::vector<Caught> m_caught;
    wxAssertHandler_t m_previousHandler;
    AssertCatcher* m_pOuter;
};
