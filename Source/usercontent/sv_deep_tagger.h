#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class CloudItem;
struct ArchivedItemData;

//==============================================================================
/**
    One link of an analyser's tagger chain: it looks at an item's file and adds tags and
    attributes to the item's analysis data.

    A tagger belongs to one analyser and is used by one pool thread at a time, so it needs no
    locks of its own. Long work should poll the current thread-pool job's stop flag
    (juce::ThreadPoolJob::getCurrentThreadPoolJob()) and return early when it is set; the pool then
    reports the item as cancelled, whatever the tagger answered.
*/
class DeepTagger
{
public:
    virtual ~DeepTagger() = default;

    /** True when this tagger has something to do for the item.

        @param item   the item being analysed
        @param path   its file's full path, an existing plain file
        @param flags  the analysis requests of this run (the item's flag word as the pool extended
                      it), which the tagger tests for its own request bits
    */
    virtual bool accepts (const CloudItem& item, const juce::String& path, juce::uint64 flags) = 0;

    /** Adds what the tagger finds to data (tags added, attributes overwritten).

        @returns an error text, empty on success. An error, like an exception thrown from here,
                 ends the chain for this item; what the earlier taggers (and this one, before it
                 failed) put into data is still written to the item.
    */
    virtual juce::String tag (const CloudItem& item, const juce::String& path, juce::uint64 flags,
                              ArchivedItemData& data) = 0;
};

/** An analyser's chain, run in order. */
using DeepTaggerChain = std::vector<std::unique_ptr<DeepTagger>>;
