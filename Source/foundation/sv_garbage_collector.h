#pragma once

#include <juce_events/juce_events.h>

/**
    An object that cannot be deleted at once, typically because it owns a thread that must stop
    first. Hand it to GarbageCollector::deleteWhenSafe() instead of deleting it.
*/
class LazyDelete
{
public:
    virtual ~LazyDelete() = default;

    /** Called once when the object is handed over: ask its threads to exit here. */
    virtual void prepareForDeletion() = 0;

    /** True once the object may be deleted, for example when its thread has stopped. */
    virtual bool canBeDeleted() = 0;
};

//==============================================================================
/**
    Deletes LazyDelete objects on the message thread once they say they may go, checking every
    100 ms while any are pending.

    One shared collector exists while anybody holds a reference to it; the application holds one
    for its whole life. Deleting the collector deletes whatever is still pending.
*/
class GarbageCollector : private juce::Timer
{
public:
    GarbageCollector() = default;
    ~GarbageCollector() override;

    /** Hands an object to the shared collector, which owns it from now on. Null is ignored.
        Message thread (the deletion happens there).
    */
    static void deleteWhenSafe (LazyDelete* object);

    /** Takes ownership of an object: calls prepareForDeletion(), then deletes it at once if it
        already may be deleted, or keeps it until it may. Null is ignored. Message thread.
    */
    void add (LazyDelete* object);

    /** The number of objects still waiting. */
    int getNumPending() const noexcept { return pending.size(); }

    /** Deletes every object still waiting, now: each one's destructor waits for its own threads.
        For the end of whatever the pending objects' threads use (a session's services), so that
        no such thread outlives it. Message thread.
    */
    void deleteAllPending();

    //==============================================================================
    /** Holds a counted reference to the shared collector, creating it for the first holder and
        deleting it when the last holder goes. The last holder deletes whatever is still pending
        while it holds the pointer's lock, so a LazyDelete's destructor must not hand objects to
        the collector.
    */
    using SharedReference = juce::SharedResourcePointer<GarbageCollector>;

private:
    void timerCallback() override;

    juce::OwnedArray<LazyDelete> pending;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GarbageCollector)
};
