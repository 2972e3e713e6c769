#pragma once

#include <foundation/z_file_logger.h>

#include <juce_events/juce_events.h>

#include <map>
#include <memory>
#include <vector>

//==============================================================================
/** A program that may use the local API: its identifier ("plug" of the authentication), the key
    it shares with the server, and the name the server shows for it.
*/
struct KnownClient
{
    juce::String identifier, key, displayName;
};

//==============================================================================
/**
    Something a client session keeps between requests under a text key (a cached search, a
    product's contents), always held by std::shared_ptr. The session drops it lifetimeMs after its
    last use; a handler that still holds it may go on using it, and it is deleted on the message
    thread once nobody does.
*/
class SessionItem
{
public:
    /** Sets the creation and last-use times to now. */
    explicit SessionItem (juce::int32 lifetimeMilliseconds);
    virtual ~SessionItem();

    /** Sets the last-use time to now; the session calls it on every lookup. */
    void touch();

    /** A text that names the item, for the logs. */
    virtual juce::String describe() const = 0;

    /** Message thread: the session that held the item is being deleted, so no request will read
        it again. An item whose work could outlive the services it uses (a search still running,
        which holds the item itself) stops that work here. Nothing by default.
    */
    virtual void sessionEnded() {}

    /** Milliseconds since 1970, as juce::Time::currentTimeMillis. */
    static juce::int64 now();

    std::atomic<juce::int64> lastUsedMs;
    const juce::int64 createdMs;
    std::atomic<juce::int64> lifetimeMs;

private:
    JUCE_DECLARE_NON_COPYABLE (SessionItem)
};

//==============================================================================
/**
    The state of one authenticated client: its items, kept under text keys, and the items that
    left the map and wait until no handler holds them.

    Workers put and find items; the maintenance tick, the collection and the session's deletion
    run on the message thread. The session's lock guards the items and the garbage.
*/
class LocalApiSession : private juce::AsyncUpdater
{
public:
    LocalApiSession (const juce::String& clientIdentifier, const juce::String& clientName, SvLogger& logger);

    /** Message thread: tells every item that the session ends (SessionItem::sessionEnded), then
        deletes the items nobody else holds (the others die with their last
        holder, which by then has left its request).
    */
    ~LocalApiSession() override;

    //==============================================================================
    /** Stores the item under the key; a lifetime above 0 seconds replaces the item's own. An item
        stored under the key before goes to the garbage and is deleted on the message thread.
        Any thread.
    */
    void putItem (const juce::String& key, std::shared_ptr<SessionItem> item, float lifetimeSeconds);

    /** The item stored under the key, touched; null when there is none. Any thread. */
    std::shared_ptr<SessionItem> findItem (const juce::String& key);

    const juce::String& getClientName() const noexcept { return clientName; }
    const juce::String& getClientIdentifier() const noexcept { return clientIdentifier; }

    //==============================================================================
    /** The maintenance tick, on the message thread: collects the garbage, then moves every item
        whose last use plus lifetime is not later than the time to the garbage.
    */
    void expireItems (juce::int64 nowMs);
    void expireItems() { expireItems (SessionItem::now()); }

    /** Message thread: deletes each garbage item that nobody but the garbage list holds. */
    void collectGarbage();

    /** How many items wait in the garbage (for the logs and tests). */
    int getNumGarbageItems() const;

private:
    void handleAsyncUpdate() override;

    std::map<juce::String, std::shared_ptr<SessionItem>> items;
    std::vector<std::shared_ptr<SessionItem>> garbage;
    const juce::String clientIdentifier, clientName;
    SvLogger& logger;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LocalApiSession)
};
