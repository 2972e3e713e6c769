#pragma once

#include "sv_rex_api.h"

//==============================================================================
/*
    Queries of the stand-in REX library that only tests use. The library itself decodes the loop
    fixtures described in platform/rex/README.md and refuses every other file (real REX files
    included) as corrupt.
*/
namespace sv_rex
{
/** How many starts have not been matched by a stop: 0 or 1. */
SV_REX_EXPORT int getNumberOfStarts() noexcept;

/**
    The most calls that ran at the same moment, since the last reset, among those that callers
    must serialise (every call but REXStartPreview and REXRenderPreviewBatch). Above 1 means
    two threads were inside the library where only one may be.
*/
SV_REX_EXPORT int getMostOverlappingSerialisedCalls() noexcept;

/** Starts counting getMostOverlappingSerialisedCalls() afresh. */
SV_REX_EXPORT void resetMostOverlappingSerialisedCalls() noexcept;
} // namespace sv_rex
