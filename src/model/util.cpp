#include "model/util.h"

#include <ctime>
#include <random>
#include <utility>

#include <wx/debug.h>

namespace
{

std::mt19937 s_generator;
RandomDrawSource s_source;

} // namespace

std::int32_t RandomInRange(std::int32_t nLow, std::int32_t nHigh)
{
    wxCHECK_MSG(nHigh >= nLow, nLow, "nHigh>=nLow");
    return RandomInRangeOfDraw(RandomDraw(), nLow, nHigh);
}

void SeedRandom()
{
    s_generator.seed(static_cast<std::uint32_t>(std::time(nullptr)));
}

std::int32_t RandomInRangeOfDraw(std::int32_t nDraw, std::int32_t nLow, std::int32_t nHigh)
{
    // Draws past the last whole share fall to nHigh, which so takes the remainder.
    const std::int32_t d = 32767 / (nHigh - nLow + 1);
    const std::int32_t r = nDraw / d + nLow;
    return r >= nHigh ? nHigh : r;
}

std::int32_t RandomDraw()
{
    if (s_source)
        return s_source();
    // The top 15 bits of a 32-bit output.
    return static_cast<std::int32_t>(s_generator() >> 17);
}

RandomDrawSource SetRandomDrawSource(RandomDrawSource source)
{
    return std::exchange(s_source, std::move(source));
}
