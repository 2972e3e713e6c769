/*
 * Computes paired dry and wet gains as piecewise polynomials, the two branches meeting at a mix of
 * 0.5.
 */
#include <engine/audio/mix_gains.h>

namespace OndrelEngine
{
float mixGains (float mix, float& wet) noexcept
{
    if (mix <= 0.5f)
    {
        const float square = mix * mix;
        wet = 4.0f * square;
        // At 0.5 the square is 0.25, so dry is 1.414 − 6.624 × 0.0625 = 1.
        return 1.414f - 6.624f * square * square;
    }

    const float a = 1.0f - mix;
    wet = 1.414f - 1.656f * a * a;
    return 2.0f * a;
}

float mixGainsEven (float mix, float& wet) noexcept
{
    if (mix <= 0.5f)
    {
        wet = 2.0f * mix;
        return 1.414f - 1.656f * mix * mix;
    }

    const float a = 1.0f - mix;
    wet = 1.414f - 1.656f * a * a;
    return 2.0f * a;
}
} // namespace OndrelEngine
