#pragma once

namespace SvAnalysis
{
/** One tested tempo hypothesis of the tempo analysis; the analysis keeps the best-scoring one. */
struct TempoCandidate
{
    float score = 0.0f; ///< how well the hypothesis fits; 1 or more is a certain fit
    float tempo = 0.0f; ///< beats per minute
    bool flag = false;  ///< set by the scoring; a flagged candidate ends the search only with a full score

    /**
        True when the search over further hypotheses can stop at this candidate: a score of at least 1,
        or of at least 0.9875 for an unflagged candidate whose tempo lies in 40..240 BPM.
    */
    static bool isConclusive (const TempoCandidate& candidate) noexcept;
};
} // namespace SvAnalysis
