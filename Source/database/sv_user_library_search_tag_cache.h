#pragma once

#include "cloud_item_notifier.h"

#include <zel/zel_rate_limited_callback.h>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

//==============================================================================
/**
    Remembers, for a while, which item rows of the main library carry a set of tags, so that a
    search the user keeps refining need not read the same tag rows again.

    The search chooses the 16-byte key that names a tag set; the cache only compares keys.
    Entries are forgotten 45 minutes after they were stored (checked every 5 seconds), and all of
    them once any item of the library changes: the main library database adds the process-wide
    instance to its CloudItemNotifier, and every change it hears of empties the cache, at most once
    per 5 seconds. A change that arrives while that interval runs still empties it when the
    interval ends, so no entry outlives a change by more than the interval.

    A search that reads rows while the library changes could store rows the change has already
    made stale, after the cache was emptied for that change. So a search takes getGeneration()
    before it reads and passes it to store(), which refuses the rows when the cache has been
    emptied in between.

    lookup(), store() and getGeneration() may be called from any thread (the search's worker);
    the expiry timer, the clearing and the notifier's callback run on the message thread. One lock
    guards the entries and the generation.
*/
class UserLibrarySearchTagCache : public juce::Timer,
                                  public juce::DeletedAtShutdown,
                                  public CloudItemNotifier::Listener
{
public:
    /** The row ids of an entry: rowids of CLOUDITEMS. */
    using RowIds = std::unordered_set<juce::int64>;

    /** Milliseconds since 1970; the cache asks it for the time an entry is stored and for the
        time the expiry timer compares the entries' ages with.
    */
    using Clock = std::function<juce::int64()>;

    /** An empty cache whose expiry timer is running. The program uses the one instance of
        getInstance(); a separate instance (for tests, with a clock of their own) is not told of
        item changes unless it is added to a notifier by hand.

        @param clock    the time source; the system clock when empty
    */
    explicit UserLibrarySearchTagCache (Clock clock = {});

    /** Message thread (the instance is deleted at shutdown): stops the timer and drops a clearing
        that was still waiting.
    */
    ~UserLibrarySearchTagCache() override;

    /** getInstance() makes the instance on first use, under a global lock, and returns null when
        called from inside that construction. The instance is deleted at shutdown, which clears the
        pointer; getInstanceWithoutCreating() does not make one.
    */
    JUCE_DECLARE_SINGLETON (UserLibrarySearchTagCache, false)

    //==============================================================================
    /** The rows of the oldest entry whose key equals the given one, copied under the lock, or
        nothing. Any thread.
    */
    std::optional<RowIds> lookup (const juce::Uuid& key) const;

    /** The number of times the cache has been emptied. Take it before reading the rows that are
        to be stored, and pass it to store(). Any thread.
    */
    juce::int64 getGeneration() const;

    /** Appends an entry (an entry of the same key already there is kept and found first).
        Any thread.

        @param key                  the key that names the tag set
        @param rowIds               the rows that carry the set's tags
        @param generationAtStart    getGeneration() as taken before the rows were read
        @returns false, and keeps nothing, when the cache has been emptied since generationAtStart:
                 the library may have changed while the rows were read.
    */
    bool store (const juce::Uuid& key, RowIds rowIds, juce::int64 generationAtStart);

    //==============================================================================
    /** Every 5 seconds, message thread: forgets the entries stored more than 2700 seconds ago,
        keeping the order of the others. Public so that tests can let the time pass.
    */
    void timerCallback() override;

    /** Message thread: empties the cache within the clearing interval, whatever the item and
        the change.
    */
    void cloudItemsChanged (CloudItemNotifier& notifier, int flags) override;

    //==============================================================================
    /** The least time between two clearings; a change within it is cleared when it ends. */
    static constexpr int clearIntervalMs = 5000;

    /** The interval of the expiry timer. */
    static constexpr int expiryCheckIntervalMs = 5000;

    /** Entries older than this (in whole seconds) are forgotten at the next expiry check. */
    static constexpr juce::int64 maxAgeSeconds = 2700;

private:
    //==============================================================================
    struct Entry
    {
        juce::int64 created; // clock time of the store
        juce::Uuid key;
        RowIds rowIds;
    };

    zel::RateLimitedCallback clearer{[this] { clearEntries(); }, clearIntervalMs};
    mutable juce::CriticalSection lock;
    std::vector<Entry> entries; // oldest first; guarded by lock
    juce::int64 generation = 0; // raised by every clearing; guarded by lock
    const Clock clock;

    /** The clearer's function: message thread. */
    void clearEntries();

    juce::int64 now() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserLibrarySearchTagCache)
};
