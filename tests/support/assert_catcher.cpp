/*
 * Keeps a stack of live catchers, linked through m_pOuter with s_pCurrent on top and guarded by
 * one global mutex; construction pushes a catcher and installs Handle, destruction pops it and
 * restores the handler it replaced, and Handle appends to the top catcher under that catcher's own
 * mutex.
 */
#include "support/assert_catcher.h"

#include <wx/string.h>

namespace
{

std::mutex s_current_mutex;
AssertCatcher* s_pCurrent = nullptr;

} // namespace

AssertCatcher::AssertCatcher()
{
    std::lock_guard lock(s_current_mutex);
    m_pOuter = s_pCurrent;
    s_pCurrent = this;
    m_previousHandler = wxSetAssertHandler(&AssertCatcher::Handle);
}

AssertCatcher::~AssertCatcher()
{
    std::lock_guard lock(s_current_mutex);
    // For an inner catcher the restored handler is Handle, so the outer one records again;
    // catchers must end in reverse order of creation.
    wxSetAssertHandler(m_previousHandler);
    s_pCurrent = m_pOuter;
}

void AssertCatcher::Handle(const wxString& file, int /*line*/, const wxString& function,
                           const wxString& condition, const wxString& message)
{
    std::lock_guard lock(s_current_mutex);
    // With no catcher alive the report is dropped.
    if (!s_pCurrent)
        return;
    std::lock_guard own(s_pCurrent->m_mutex);
    s_pCurrent->m_caught.push_back({file.utf8_string(), function.utf8_string(),
                                    condition.utf8_string(), message.utf8_string()});
}

std::vector<AssertCatcher::Caught> AssertCatcher::All() const
{
    std::lock_guard lock(m_mutex);
    return m_caught;
}

std::vector<std::string> AssertCatcher::Messages() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> messages;
    for (const Caught& caught : m_caught)
        messages.push_back(caught.message);
    return messages;
}

std::size_t AssertCatcher::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_caught.size();
}

void AssertCatcher::Clear()
{
    std::lock_guard lock(m_mutex);
    m_caught.clear();
}
