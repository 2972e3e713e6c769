#include "sv_tempo_candidate.h"

namespace SvAnalysis
{
bool TempoCandidate::isConclusive (const TempoCandidate& candidate) noexcept
{
    if (candidate.score >= 1.0f)
        return true;

    // A near-certain score is trusted only at tempos music is usually written in.
    return candidate.score >= 0.9875f && !candidate.flag && candidate.tempo >= 40.0f &&
           candidate.tempo <= 240.0f;
}
} // namespace SvAnalysis
