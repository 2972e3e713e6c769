#include "sv_principal_components.h"

#include <stdexcept>

namespace SvAnalysis
{
namespace
{
void checkComponentRowLengths (const PrincipalComponents& pc)
{
    for (auto& row : pc.components)
        if (row.size() != pc.mean.size())
            throw std::invalid_argument ("principal component row length differs from the mean");
}
} // namespace

PrincipalComponents PrincipalComponents::create (std::vector<float> meanToUse,
                                                 std::vector<std::vector<float>> componentsToUse)
{
    PrincipalComponents pc{std::move (meanToUse), std::move (componentsToUse)};
    checkComponentRowLengths (pc);
    return pc;
}

std::vector<float> PrincipalComponents::project (const std::vector<float>& x) const
{
    if (mean.empty() || components.empty())
        return x;

    // A record filled by hand bypasses create(), and a short input would read past its end.
    checkComponentRowLengths (*this);

    if (x.size() != mean.size())
        throw std::invalid_argument ("projection input length differs from the model's mean");

    std::vector<float> centred (x.size());

    for (size_t k = 0; k < x.size(); ++k)
        centred[k] = x[k] - mean[k];

    std::vector<float> products (mean.size());
    std::vector<float> result;
    result.reserve (components.size());

    for (auto& row : components)
    {
        for (size_t k = 0; k < mean.size(); ++k)
            products[k] = centred[k] * row[k];

        // Multiplying first and then summing in order keeps the rounding of the models' reference output.
        float sum = 0.0f;

        for (auto p : products)
            sum += p;

        result.push_back (sum);
    }

    return result;
}
} // namespace SvAnalysis
