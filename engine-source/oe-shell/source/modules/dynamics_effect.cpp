#include <modules/dynamics_effect.h>

#include <cmath>

namespace OndrelEngine
{

float timeCoefficient (float samplePeriod, double base, double slope, double value) noexcept
{
    const double rate = static_cast<double> (samplePeriod) * std::exp (base - slope * value);
    return 1.0f - std::exp (-static_cast<float> (rate));
}

} // namespace OndrelEngine
