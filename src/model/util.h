// The program's one random source.
#pragma once

#include <cstdint>
#include <functional>

// nLow..nHigh inclusive from one raw draw; nHigh takes the remainder share. At most 32767
// values. Reports an assertion and returns nLow, drawing nothing, when nHigh < nLow.
std::int32_t RandomInRange(std::int32_t nLow, std::int32_t nHigh);

// Seeds the generator from the clock; once, at start-up.
void SeedRandom();

// The mapping of RandomInRange for a given raw draw 0..32767; nLow <= nHigh.
std::int32_t RandomInRangeOfDraw(std::int32_t nDraw, std::int32_t nLow, std::int32_t nHigh);

// One raw draw, 0..32767, uniform.
std::int32_t RandomDraw();

// Lets a test decide the raw draws; an empty function puts the generator back. Returns
// the source it replaces.
using RandomDrawSource = std::function<std::int32_t()>;
RandomDrawSource SetRandomDrawSource(RandomDrawSource source);
