#pragma once

// Signals the DSP tests feed through their transforms.

#include <random>
#include <vector>

namespace dsp_test
{
/** Count values spread evenly over [-1, 1), the same for the same seed. */
inline std::vector<float> noise (size_t count, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> values (count);

    for (auto& v : values)
        v = distribution (generator);

    return values;
}
} // namespace dsp_test
