// Puts the raw random draws under a test's control while in scope.
#pragma once

#include "model/util.h"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <random>

// Draws the scripted values first, then from a generator of fixed seed, so a run repeats.
class ScriptedDraws
{
public:
    explicit ScriptedDraws(std::initializer_list<std::int32_t> script = {},
                           std::uint32_t nSeed = 12345)
        : m_script(script), m_generator(nSeed)
    {
        m_previous = SetRandomDrawSource([this] { return Next(); });
    }
    ~ScriptedDraws() { SetRandomDrawSource(std::move(m_previous)); }
    ScriptedDraws(const ScriptedDraws&) = delete;
    ScriptedDraws& operator=(const ScriptedDraws&) = delete;

    // Raw draws taken so far.
    int Count() const { return m_nDraws; }

private:
    std::int32_t Next()
    {
        ++m_nDraws;
        if (m_script.empty())
            return static_cast<std::int32_t>(m_generator() >> 17);
        const std::int32_t nDraw = m_script.front();
        m_script.pop_front();
        return nDraw;
    }

    std::deque<std::int32_t> m_script;
    std::mt19937 m_generator;
    int m_nDraws = 0;
    RandomDrawSource m_previous;
};
