#pragma once

#include <juce_core/juce_core.h>

class LocalSampleDatabase;

//==============================================================================
/**
    Finds the items of a library that share their content (thread "sv duplicate finder").

    For now the thread is never started; the search comes with the duplicate report.
*/
class SvDuplicateItemCache : public juce::Thread
{
public:
    explicit SvDuplicateItemCache (LocalSampleDatabase& database);

    /** Stops the thread within the program's limit for stopping threads. */
    ~SvDuplicateItemCache() override;

    void run() override {}

private:
    LocalSampleDatabase& database;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvDuplicateItemCache)
};
