/*
 * Fills caller-owned float buffers with window shapes and scales them in place. fillWindow settles
 * lengths below two first, because the cosine, Hann and sine shapes divide by n - 1, then picks a
 * shape by type and finishes with the normalisation. The Chebyshev shape is built from its
 * frequency response by a cosine sum, with work growing as n squared. Nothing is kept between
 * calls, so separate buffers can be filled independently.
 */
#include "sv_window_functions.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace SvAnalysis
{
namespace
{
struct WindowCosineTerms
{
    float a0, a1, a2, a3;
};

// Sums of cosines over n - 1 intervals: a0 - a1 cos 2ti + a2 cos 4ti - a3 cos 6ti.
void fillWindowCosineSum (float* window, int n, WindowCosineTerms c)
{
    // Needs n of at least 2; a single sample would divide by zero.
    const float t = juce::MathConstants<float>::pi / (float)(n - 1);

    for (int i = 0; i < n; ++i)
    {
        const float x = t * (float)i;
        window[i] =
            c.a0 - c.a1 * std::cos (2.0f * x) + c.a2 * std::cos (4.0f * x) - c.a3 * std::cos (6.0f * x);
    }
}

float chebyshevPolynomial (float order, float x)
{
    // Inside -1 to 1 the polynomial oscillates and acos is defined; above 1 it grows and needs the
    // hyperbolic form, as acosh accepts nothing below 1. The caller's cosine factor stays at or
    // above about zero, so large negative arguments do not occur.
    if (std::abs (x) <= 1.0f)
        return std::cos (order * std::acos (x));

    return std::cosh (order * std::acosh (x));
}

void normaliseWindow (float* window, int n, WindowNormalisation normalisation)
{
    if (normalisation == 0)
        return;

    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += window[i];

    // A window that sums to nothing cannot be brought to a unit mean; leave it rather than fill
    // the frame with infinities.
    if (!(sum > 0.0f))
        return;

    // Example: a Hann window of 5 samples is 0, 0.5, 1, 0.5, 0 with sum 2, so the gain is 2.5, or
    // about 1.58 for mode 2.
    float gain = (float)n / sum;
    if (normalisation == 2)
        gain = std::sqrt (gain);

    for (int i = 0; i < n; ++i)
        window[i] *= gain;
}
} // namespace

void fillChebyshevWindow (float* window, int n)
{
    if (n < 2)
    {
        // The max turns a negative n into an empty range.
        std::fill (window, window + std::max (n, 0), 1.0f);
        return;
    }

    constexpr float sideLobeRatio = 100.0f; // 40 dB
    const float pi = juce::MathConstants<float>::pi;
    const float order = (float)(n - 1);
    // Chosen so that the polynomial of this order equals sideLobeRatio at x0. That value is the
    // zero-frequency term, which is why the sum below starts from sideLobeRatio.
    const float x0 = std::cosh (std::acosh (sideLobeRatio) / order);
    const float centre = order / 2.0f + ((n % 2 == 0) ? 0.5f : 0.0f);

    float largest = 0.0f;

    // Only the first half is computed and mirrored: for n = 5, k runs from 0 to 2 and also fills
    // 4, 3 and 2.
    for (int k = 0; k <= n / 2; ++k)
    {
        const float d = (float)k - centre;
        float sum = 0.0f;

        for (int i = 1; (float)i <= centre; ++i)
            sum += chebyshevPolynomial (order, x0 * std::cos (pi * (float)i / (float)n)) *
                   std::cos (2.0f * pi * d * (float)i / (float)n);

        const float value = sideLobeRatio + 2.0f * sum;
        window[k] = value;
        window[n - 1 - k] = value;
        largest = std::max (largest, value);
    }

    for (int i = 0; i < n; ++i)
        window[i] /= largest;
}

void fillWindow (float* window, int n, WindowType type, WindowNormalisation normalisation)
{
    if (n <= 0)
        return;

    // The cosine shapes divide by n - 1; a single sample can only pass the signal unchanged.
    if (n < 2)
    {
        window[0] = 1.0f;
        normaliseWindow (window, n, normalisation);
        return;
    }

    const float t = juce::MathConstants<float>::pi / (float)(n - 1);

    switch (type)
    {
        case WindowType::blackmanHarris:
            fillWindowCosineSum (window, n, {0.35875f, 0.48829f, 0.14128f, 0.01168f});
            break;
        case WindowType::blackman:
            fillWindowCosineSum (window, n, {0.42f, 0.5f, 0.08f, 0.0f});
            break;
        case WindowType::blackmanNuttall:
            fillWindowCosineSum (window, n, {0.3635819f, 0.4891775f, 0.1365995f, 0.0106411f});
            break;
        case WindowType::nuttall:
            fillWindowCosineSum (window, n, {0.355768f, 0.487396f, 0.144232f, 0.012604f});
            break;
        case WindowType::hamming:
            fillWindowCosineSum (window, n, {0.54f, 0.46f, 0.0f, 0.0f});
            break;
        case WindowType::hann:
            for (int i = 0; i < n; ++i)
            {
                const float s = std::sin (t * (float)i);
                window[i] = s * s;
            }
            break;
        case WindowType::sine:
            for (int i = 0; i < n; ++i)
                window[i] = std::sin (t * (float)i);
            break;
        case WindowType::triangular:
        {
            const float half = (float)n / 2.0f;
            // Peaks at i = n / 2, so n = 4 gives 0, 0.5, 1, 0.5.
            for (int i = 0; i < n; ++i)
                window[i] = 1.0f - std::abs ((float)i - half) * 2.0f / (float)n;
            break;
        }
        case WindowType::chebyshev:
            fillChebyshevWindow (window, n);
            break;
        case WindowType::rectangular:
        // A type that arrived as an int outside the enum also ends here.
        default:
            std::fill (window, window + n, 1.0f);
            break;
    }

    normaliseWindow (window, n, normalisation);
}
} // namespace SvAnalysis
