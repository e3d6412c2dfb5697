#include "midi/pitch.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
using Complex = std::complex<double>;

// Samples in a period of the fundamental near dHz.
std::size_t PeriodOf(double dRate, double dHz)
{
    return std::max<std::size_t>(1, std::size_t(std::lround(dRate / dHz)));
}

// The partial near dHz of a tone whose fundamental lies near dFundamentalHz, shifted down to
// 0 Hz and smoothed over a period of the fundamental (twice, which leaves little of the other
// partials), one point a period.
std::vector<Complex> Baseband(const float* pSamples, std::size_t nSamples, double dRate, double dHz,
                              double dFundamentalHz)
{
    const std::size_t nPeriod = PeriodOf(dRate, dFundamentalHz);
    std::vector<Complex> shifted(nSamples);
    const Complex step = std::polar(1.0, -2 * M_PI * dHz / dRate);
    Complex turn = 1;
    for (std::size_t i = 0; i < nSamples; ++i)
    {
        shifted[i] = double(pSamples[i]) * turn;
        turn *= step;
        if (i % 1024 == 0) // rounding would let the turn drift off the unit circle
            turn /= std::abs(turn);
    }
    for (int nPass = 0; nPass < 2; ++nPass)
    {
        if (shifted.size() < nPeriod)
            return {};
        std::vector<Complex> averaged(shifted.size() - nPeriod + 1);
        Complex sum = 0;
        for (std::size_t i = 0; i < shifted.size(); ++i)
        {
            sum += shifted[i];
            if (i >= nPeriod)
                sum -= shifted[i - nPeriod];
            if (i + 1 >= nPeriod)
                averaged[i + 1 - nPeriod] = sum / double(nPeriod);
        }
        shifted = std::move(averaged);
    }
    std::vector<Complex> points;
    for (std::size_t i = 0; i < shifted.size(); i += nPeriod)
        points.push_back(shifted[i]);
    return points;
}

// The mean frequency of the partial near dHz: dHz plus the mean turn of its phase from point to
// point, weighted by a Hann window, so that a wavering partial whose waves do not fit the
// stretch a whole number of times still comes out at their middle.
double MeanFrequency(const std::vector<Complex>& points, double dPointRate, double dHz)
{
    double dTurn = 0, dWeight = 0;
    const std::size_t n = points.size();
    for (std::size_t i = 1; i < n; ++i)
    {
        const double w = 1 - std::cos(2 * M_PI * double(i) / double(n));
        dTurn += w * std::arg(points[i] * std::conj(points[i - 1]));
        dWeight += w;
    }
    return dHz + dTurn / dWeight / (2 * M_PI) * dPointRate;
}
} // namespace

double MeanPitch(const float* pSamples, std::size_t nSamples, double dRate, double dNearHz)
{
    double dEnergy = 0;
    for (std::size_t i = 0; i < nSamples; ++i)
        dEnergy += double(pSamples[i]) * pSamples[i];
    if (dEnergy <= 0)
        return 0;

    // Some timbres have a weak fundamental: the strongest of the lowest partials is followed.
    // The first quarter second tells which, in a quarter of the time.
    const std::size_t nSampled = std::min(nSamples, std::size_t(dRate / 4));
    int nBest = 0;
    double dBestPower = 0;
    for (int nPartial = 1; nPartial <= 4; ++nPartial)
    {
        double dPower = 0;
        for (const Complex& point :
             Baseband(pSamples, nSampled, dRate, dNearHz * nPartial, dNearHz))
            dPower += std::norm(point);
        if (dPower > dBestPower)
            dBestPower = dPower, nBest = nPartial;
    }
    if (!nBest)
        return 0;

    // Twice: the second time around the partial as found, with the smoothing fitted to it.
    double dHz = dNearHz * nBest;
    for (int nRound = 0; nRound < 2; ++nRound)
    {
        const std::vector<Complex> points = Baseband(pSamples, nSamples, dRate, dHz, dHz / nBest);
        if (points.size() < 8)
            return 0;
        const double dPointRate = dRate / double(PeriodOf(dRate, dHz / nBest));
        // Too little of the signal lies there: this is not the tone looked for.
        double dPower = 0;
        for (const Complex& point : points)
            dPower += std::norm(point);
        if (dPower / double(points.size()) < 0.01 * dEnergy / double(nSamples))
            return 0;
        dHz = MeanFrequency(points, dPointRate, dHz);
    }
    const double dPitch = dHz / nBest;
    return std::fabs(std::log2(dPitch / dNearHz)) <= 1.0 / 12 ? dPitch : 0;
}
