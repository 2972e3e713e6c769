#pragma once

#include <api/generic_api.h>
#include <foundation/sv_startup_class_interface.h>
#include <foundation/sv_thread_pool.h>

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

//==============================================================================
/**
    The user's favourite store packs: product ids with the time each was added.

    The set is kept in a cache file, read when the service is made, so that it shows before the
    server has been asked. The user's changes show at once and are sent to the web service by a
    pool job; a change the service refuses (or cannot hear, offline) is undone when the job ends.
    The server synchronisation hands the server's list to updateFromServer(); a list that
    arrives within 30 seconds of the user's last change is dropped, since it may not hold that
    change yet.

    The cache file holds one value tree in juce::ValueTree's binary stream format (whatever its
    extension says): a "pack_favourites" root with one "pack" child per entry, in the order of
    the set, each with "packId" (int) and then "favouriteAddedTime" (64-bit int, seconds).

    Listeners are told on the message thread. The queries may be called from any thread.
*/
class SvPackFavourites : public juce::AsyncUpdater, public svsdk::StartupClassInterface
{
public:
    /** Told when the set changed. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The set changed; read it again. Message thread. */
        virtual void favouritesChanged() = 0;
    };

    /** One favourite pack. */
    struct Entry
    {
        int packId = 0;
        juce::int64 addedTime = 0; ///< seconds since 1970

        bool operator== (const Entry& other) const noexcept
        {
            return packId == other.packId && addedTime == other.addedTime;
        }
    };

    /** The time now in milliseconds since 1970; replaced by tests to step through the 30 s. */
    using Clock = std::function<juce::int64()>;

    /** The number of seconds after the user's change during which server lists are dropped. */
    static constexpr juce::int64 serverListHoldOffMs = 30000;

    /** Sets up the service and loads the cache file.

        @param api        the web service client the favourite changes are sent through; must
                          outlive the service's jobs
        @param threadPool the pool the change requests run on
        @param cacheFile  "favourite_packs_cache.xml" in the account's data folder
        @param clock      the time source; empty for the system clock
    */
    SvPackFavourites (GenericApi& api, SvThreadPool& threadPool, const juce::File& cacheFile,
                      Clock clock = {});

    /** Leaves queued requests to find no owner: they then do nothing. Message thread. */
    ~SvPackFavourites() override;

    bool isReady() const override { return true; }

    //==============================================================================
    bool isFavourite (int packId) const;

    /** The time the pack was added, in seconds since 1970; 0 when it is not a favourite. */
    juce::int64 getAddedTime (int packId) const;

    /** The favourite packs, the most recently added first. */
    std::vector<int> getFavouritePackIds() const;

    /** The whole set, ordered by pack id, then added time. */
    std::vector<Entry> getEntries() const;

    //==============================================================================
    /** The user marks a pack as favourite: shown at once, sent to the web service, and undone
        if the service does not take it. Message thread.
    */
    void addFavourite (int packId);

    /** The user unmarks a pack; as addFavourite(). Message thread. */
    void removeFavourite (int packId);

    /** The server's list of favourite packs (product id and favourite time in seconds); taken
        unless the user changed something less than 30 seconds ago. Called by the server
        synchronisation on its own thread.
    */
    void updateFromServer (const std::vector<FavouriteProduct>& serverList);

    //==============================================================================
    /** Adds a listener once; null is ignored. Any thread. */
    void addListener (Listener* listener);

    /** Removes a listener, also from inside its own call. Any thread. */
    void removeListener (Listener* listener);

    //==============================================================================
    /** Replaces the set with the cache file's; an unreadable or damaged file leaves the set as
        it is when it cannot be opened, and empty when its content is not a whole tree.
    */
    void loadCache();

    const juce::File& getCacheFile() const noexcept { return cacheFile; }

    /** The entries a cache file's bytes hold; empty for anything that is not one whole tree of
        the binary stream format. Never reads past the data, and its work is bounded by the
        data's size whatever counts the data claims.
    */
    static std::vector<Entry> parseCacheData (const void* data, size_t numBytes);

    /** The cache file's bytes for a set. */
    static juce::MemoryBlock makeCacheData (const std::vector<Entry>& entries);

    /** The pool job that sends one change to the web service. */
    class FavouriteBackgroundJob;

    /** @internal */
    void handleAsyncUpdate() override;

private:
    //==============================================================================
    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners; // guarded by listenerLock
    GenericApi& api;
    juce::int64 lastLocalChange = 0; // ms since 1970; guarded by dataLock
    SvThreadPool& threadPool;
    std::vector<Entry> favourites; // sorted by pack id, then time; guarded by dataLock
    juce::CriticalSection dataLock;
    const juce::File cacheFile;
    const Clock clock;

    juce::int64 now() const;
    void saveCache();
    void setFavouriteLocally (int packId, bool favourite, juce::int64 addedTime);
    void queueChange (int packId, bool add);
    void changeFinished (int packId, bool succeeded, bool previousFavourite, juce::int64 previousAddedTime);

    JUCE_DECLARE_WEAK_REFERENCEABLE (SvPackFavourites)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvPackFavourites)
};
