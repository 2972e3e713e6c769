#include "sv_analysis_cancellation.h"

#include <juce_core/juce_core.h>

namespace SvAnalysis
{
bool isAnalysisCancelled() noexcept
{
    if (juce::Thread::currentThreadShouldExit())
        return true;

    const auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
    return job != nullptr && job->shouldExit();
}
} // namespace SvAnalysis
