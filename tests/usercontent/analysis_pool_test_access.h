#pragma once

// The analysis pool's private steps, opened for the pool's own tests: results can be placed
// without running jobs, and the result-processing steps called one at a time. One definition for
// the whole test program (the pool names this struct as its friend).

#include <usercontent/sv_uc_analysis_pool.h>

#include <vector>

struct UcAnalysisPoolTestAccess
{
    /** Places a result as if a job had just finished it (finished is counted too). */
    static void addResult (UcAnalysisPool& pool, UcAnalysisResult result)
    {
        const juce::ScopedLock sl (pool.lock);
        ++pool.finished;
        pool.results.push_back (std::move (result));
    }

    static std::vector<UcAnalysisResult> getResults (UcAnalysisPool& pool)
    {
        const juce::ScopedLock sl (pool.lock);
        return pool.results;
    }

    static int getNumIdleAnalysers (UcAnalysisPool& pool)
    {
        const juce::ScopedLock sl (pool.lock);
        return (int)pool.idleAnalysers.size();
    }

    static int getNumJobs (UcAnalysisPool& pool) { return pool.threadPool->getNumJobs(); }

    static juce::StringArray getJobNames (UcAnalysisPool& pool)
    {
        return pool.threadPool->getNamesOfAllJobs (false);
    }

    /** Runs one analysis on the calling thread with an idle analyser (which must exist), as a
        job would, the given job standing for the pool job whose stop flag is polled.
    */
    static UcAnalysisResult analyse (UcAnalysisPool& pool, const CloudItem& item, juce::ThreadPoolJob& job)
    {
        auto analyser = pool.takeAnalyser();
        jassert (analyser != nullptr);
        auto result = pool.analyseAndHash (*analyser, item, job);
        pool.returnAnalyser (std::move (analyser));
        return result;
    }

    static void applyResult (UcAnalysisPool& pool, CloudItem& item, const UcAnalysisResult& result)
    {
        pool.applyResult (item, result);
    }

    static void deferItem (UcAnalysisPool& pool, CloudItem& item) { pool.deferItem (item); }

    static void storeFingerprint (UcAnalysisPool& pool, CloudItem& item, const juce::String& hash,
                                  const juce::File& file, bool clearHashFlag)
    {
        pool.storeFingerprint (item, hash, file, clearHashFlag);
    }
};
