#pragma once

#include <vector>

namespace SvAnalysis
{
/**
    The principal-component projection some analysis models apply to their scaled inputs.
    A plain record: the model loader fills it (through create(), which checks its shape) and the
    analysis job that owns the model projects with it.
*/
struct PrincipalComponents
{
    /** Subtracted from each input value before projecting. */
    std::vector<float> mean;

    /** One row per output value, each as long as mean. */
    std::vector<std::vector<float>> components;

    /**
        Builds the parameters of a loaded model, refusing malformed data up front so that a bad model
        file fails when it is read rather than on every sample it would be used for.
        @throws std::invalid_argument when a component row is not as long as mean.
    */
    static PrincipalComponents create (std::vector<float> mean, std::vector<std::vector<float>> components);

    /**
        Projects x onto the components: for each row in order, the sum over k of (x[k] - mean[k]) * row[k],
        in single precision. Returns x unchanged when mean is empty or there are no rows.
        @throws std::invalid_argument when x, mean and the rows differ in length.
    */
    std::vector<float> project (const std::vector<float>& x) const;
};
} // namespace SvAnalysis
