#pragma once

#include <stdexcept>

namespace SvAnalysis
{
/** Raised when the audio handed to an analysis step cannot be analysed; ends that item's job. */
class BadDataException : public std::exception
{
public:
    const char* what() const noexcept override;
};

/** Raised when a spectral step fails; ends that item's job. */
class SpecException : public std::exception
{
public:
    const char* what() const noexcept override;
};
} // namespace SvAnalysis
