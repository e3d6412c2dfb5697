// The pitch of a held note, on tones whose mean frequency is known.
#include "midi/pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

constexpr double RATE = 44100;

struct Tone
{
    double dHz;
    double dSeconds;
    std::vector<double> partials = {1}; // amplitudes, from the fundamental up
    double dVibratoCents = 0;           // the pitch swings about this far either way ...
    double dVibratoHz = 0;              // ... this often
    double dNoise = 0;                  // white noise's standard deviation

    // Fading, as a note does: the swings must not pull the mean. They are even in Hz, so
    // that the mean frequency is dHz.
    std::vector<float> Samples() const
    {
        const double dSwing = std::exp2(dVibratoCents / 1200) - 1;
        std::mt19937 random(1);
        std::normal_distribution<double> noise(0, dNoise > 0 ? dNoise : 1);
        std::vector<float> samples(std::size_t(dSeconds * RATE));
        double dPhase = 0;
        for (std::size_t i = 0; i < samples.size(); ++i)
        {
            const double t = double(i) / RATE;
            dPhase +=
                2 * M_PI * dHz * (1 + dSwing * std::sin(2 * M_PI * dVibratoHz * t + 1)) / RATE;
            double x = 0;
            for (std::size_t n = 0; n < partials.size(); ++n)
                x += partials[n] * std::sin(double(n + 1) * dPhase + double(n));
            samples[i] = float(0.3 * std::exp(-t) * x + (dNoise > 0 ? noise(random) : 0));
        }
        return samples;
    }
};

double Cents(double dHz, double dExpected)
{
    return 1200 * std::log2(dHz / dExpected);
}

TEST(MeanPitch, FindsTheMeanFrequencyOfAHeldTone)
{
    const std::vector<double> reed = {0.6, 1, 0.8, 0.5, 0.4, 0.3, 0.2, 0.1};
    struct Case
    {
        const char* pszName;
        Tone tone;
        double dNearHz;
    };
    const Case cases[] = {
        {"sine at A4", {440, 1}, 440},
        {"sine at B flat 4, 4 cents flat, short", {466.16 * std::exp2(-4.0 / 1200), 0.2}, 466.16},
        {"sine almost a semitone sharp", {440 * std::exp2(90.0 / 1200), 1}, 440},
        {"many partials", {440, 1, reed}, 440},
        {"weak fundamental", {440, 1, {0.03, 1, 0.7, 0.4}}, 440},
        // The swings do not fit the stretch a whole number of times.
        {"vibrato of 10 cents", {440 * std::exp2(3.8 / 1200), 1.13, reed, 10, 5.3}, 440},
        {"slow wide vibrato", {466.16, 2, reed, 25, 3.1}, 466.16},
        {"noise", {440, 1, reed, 0, 0, 0.02}, 440},
        {"low note", {65.41, 1, reed}, 65.41},
        {"high note", {2093, 1, reed}, 2093},
    };
    for (const Case& c : cases)
    {
        const std::vector<float> samples = c.tone.Samples();
        const double dHz = MeanPitch(samples.data(), samples.size(), RATE, c.dNearHz);
        EXPECT_NEAR(Cents(dHz, c.tone.dHz), 0, 0.05) << c.pszName << ": " << dHz << " Hz";
    }
}

TEST(MeanPitch, FindsNothingWhereNoToneIsNearThePitchLookedFor)
{
    struct Case
    {
        const char* pszName;
        std::vector<float> samples;
        double dNearHz;
    };
    const Case cases[] = {
        {"silence", std::vector<float>(44100), 440},
        {"nothing", {}, 440},
        {"a tone a whole tone away", Tone{440, 1}.Samples(), 392},
        {"noise alone", Tone{440, 1, {0}, 0, 0, 0.1}.Samples(), 440},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeanPitch(c.samples.data(), c.samples.size(), RATE, c.dNearHz), 0) << c.pszName;
}

} // namespace
