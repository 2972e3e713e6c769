#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <vector>

class LocalSampleDatabase;

//==============================================================================
/**
    Finds the items of a library that share their content: items whose "fingerprint" attribute
    holds the same value, grouped by that value (thread "sv duplicate finder").

    The finder runs only when asked (requestDuplicates()); each run reads the whole library and
    replaces the groups of the previous one. The callbacks of the requests that a run answers are
    called on the finder's thread once it has finished, outside any lock of the finder, so they may
    ask for another run or read the groups. A request made while a run is under way gets a run of
    its own after it, since that run may have read the library before the change that prompted the
    request.

    Owned by the LocalSampleDatabase it reads; destroyed with it.
*/
class SvDuplicateItemCache : public juce::Thread
{
public:
    /** The items of one fingerprint, in the order the library returned them. */
    struct DuplicateGroup
    {
        juce::String fingerprint;
        std::vector<juce::Uuid> items;
    };

    /** Groups by fingerprint, in the order of JUCE's case-sensitive string comparison. */
    using GroupMap = std::map<juce::String, DuplicateGroup>;

    /** The thread is not started; there are no groups until a run ends. */
    explicit SvDuplicateItemCache (LocalSampleDatabase& database);

    /** Stops the thread within the program's limit for stopping threads. Callbacks still waiting
        are dropped without being called.
    */
    ~SvDuplicateItemCache() override;

    //==============================================================================
    /** Asks for a run: the callback is called on the finder's thread after the groups were
        replaced by a run that started after this call. Any thread. A run stopped by the
        destruction of the finder calls nothing.
    */
    void requestDuplicates (std::function<void()> callback);

    /** A copy of the groups of the last completed run. Any thread. */
    GroupMap getGroups() const;

    /** The number of items over all groups of the last completed run. Any thread. */
    int getTotalDuplicateItems() const;

    /** The number of groups of the last completed run. Any thread. */
    int getGroupCount() const;

    //==============================================================================
    /** The fingerprints that more than one item holds, the most duplicated first; the texts read
        back as the library keeps attribute values. Runs on the calling thread's connection.
    */
    std::vector<juce::String> findDuplicateFingerprints();

    /** The items holding the fingerprint, which is bound as the library binds attribute texts so
        that '007' finds '007' and 120 finds 120. Runs on the calling thread's connection.
    */
    std::vector<juce::Uuid> findItemsWithFingerprint (const juce::String& fingerprint);

    /** @internal */
    void run() override;

private:
    //==============================================================================
    /** One pass over the library; false when the thread was asked to exit before it ended. */
    bool findGroups (GroupMap& result);

    LocalSampleDatabase& database;

    mutable juce::CriticalSection groupsLock;
    GroupMap groups; // guarded by groupsLock; replaced only by the finder's thread

    juce::CriticalSection callbacksLock;
    std::vector<std::function<void()>> callbacks; // guarded by callbacksLock
    bool runScheduled = false; // guarded by callbacksLock: the thread will look at callbacks again

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvDuplicateItemCache)
};
