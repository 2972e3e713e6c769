#include "sv_analysis_exceptions.h"

namespace SvAnalysis
{
const char* BadDataException::what() const noexcept
{
    return "bad audio data";
}

const char* SpecException::what() const noexcept
{
    return "spectral processing exception";
}
} // namespace SvAnalysis
