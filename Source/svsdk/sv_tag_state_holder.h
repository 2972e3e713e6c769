#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <map>
#include <set>
#include <vector>

namespace svsdk
{

//==============================================================================
/**
    Records, per tag, whether a search includes or excludes it.

    Only tags with a non-zero state are stored: 0 means "no state", 1 included, 3 excluded (other
    values are kept as they are, so a saved state from a newer program survives a round trip).
    Tags are kept in the order of their 16 bytes compared as unsigned values, which is also the
    order of getTagsWithState() and of the saved value tree.

    Every single change is announced at once, on the changing thread, through
    Listener::tagStateChanged(); in addition one asynchronous Listener::tagStatesChanged() follows
    on the message thread for each batch of changes.

    The states themselves belong to the message thread; only the listener list is locked.
*/
class TagStateHolder : public juce::AsyncUpdater
{
public:
    /** The stored values of a tag's state. */
    static constexpr int noState = 0;
    static constexpr int includedState = 1;
    static constexpr int excludedState = 3;

    /** Starts with no states and no listeners. */
    TagStateHolder();

    /** Reads the form written by toValueTree().

        Every child gives one tag (the child's type is not examined): its "uuid" text and its
        "state" integer (0 when missing) are applied as setTagState() would. Children without a
        readable UUID are skipped, and so is a state of 0. An invalid tree gives an empty holder.
        No listener can be registered yet, so only the asynchronous update follows, and only when
        something was read.
    */
    explicit TagStateHolder (const juce::ValueTree& tree);

    /** Cancels a pending asynchronous update and forgets the listeners, which must have removed
        themselves already if they outlive the holder.
    */
    ~TagStateHolder() override;

    /** Takes over the other holder's states; this holder's listeners stay as they are.

        No per-tag tagStateChanged() calls are made: the listeners hear of it only through the
        asynchronous tagStatesChanged(), which is always posted.
    */
    TagStateHolder& operator= (const TagStateHolder& other);

    //==============================================================================
    /** Sets a tag's state.

        A non-zero state that differs from the stored one is stored; a state of 0 removes the tag.
        When something changed, every listener's tagStateChanged() is called at once (included
        being true when the new state is 1) and the asynchronous update is posted. Setting the
        state a tag already has does nothing at all.
    */
    void setTagState (const juce::Uuid& tag, int state);

    /** Includes a tag that is not included (an excluded tag becomes included too), and removes a
        tag that is included. Always announces the change as setTagState() does.
    */
    void toggleTag (const juce::Uuid& tag);

    /** Removes a tag's state, announcing it as setTagState() does; nothing happens when the tag
        has no state.
    */
    void removeTag (const juce::Uuid& tag);

    /** Returns the tag's stored state, or 0 when it has none. */
    int getTagState (const juce::Uuid& tag) const;

    /** Returns the tags whose state equals the given one, in byte order. Asking for state 0 gives
        an empty list, since such tags are not stored.
    */
    std::vector<juce::Uuid> getTagsWithState (int state) const;

    /** Returns the number of tags that have a (non-zero) state. */
    int countActiveTags() const;

    //==============================================================================
    /** Writes the states as a tree of type "TagStateHolder" with one "node" child per tag, in
        byte order, each with the properties "uuid" (dashed lower-case text) and "state".
    */
    juce::ValueTree toValueTree() const;

    //==============================================================================
    /** Receives the holder's changes. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Called on the message thread, once for a batch of changes made since the last call. */
        virtual void tagStatesChanged() = 0;

        /** Called for each single change, on the thread that made it, before the change is
            announced asynchronously; included is true when the tag's new state is 1.
        */
        virtual void tagStateChanged (const juce::Uuid& tag, bool included)
        {
            juce::ignoreUnused (tag, included);
        }
    };

    /** Registers a listener; null and listeners already registered are ignored.
        Listeners are called from the most recently added to the first.
    */
    void addListener (Listener* listener);

    /** Deregisters a listener. It is safe to call while the listeners are being called: a
        listener removed then is not called any more.
    */
    void removeListener (Listener* listener);

    /** @internal */
    void handleAsyncUpdate() override;

private:
    //==============================================================================
    void announceChange (const juce::Uuid& tag, bool included);

    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;
    std::map<juce::Uuid, int> states; // message thread only; never holds a 0 state

    JUCE_LEAK_DETECTOR (TagStateHolder)
};

//==============================================================================
/**
    The set of tags that are available in one context (for example among the current results or
    in one product), so that tag filters and the typeahead offer only those.

    Background updaters replace the whole set from their own asynchronous update; a real change
    is announced asynchronously on the message thread, an unchanged set is not announced at all.
*/
class TagStateCache : public juce::AsyncUpdater
{
public:
    /** Starts with no tags and no listeners. */
    TagStateCache();

    /** Cancels a pending asynchronous update and forgets the listeners, which must have removed
        themselves already if they outlive the cache.
    */
    ~TagStateCache() override;

    //==============================================================================
    /** Replaces the available tags; posts the asynchronous update only when the set changed.
        Message thread only.
    */
    void setAvailableTags (const std::set<juce::Uuid>& tags);

    /** Replaces the available tags with the keys of a map (its values are ignored). */
    void setAvailableTags (const std::map<juce::Uuid, int>& tags);

    /** Replaces the available tags with those of a list; duplicates and order do not matter. */
    void setAvailableTags (const std::vector<juce::Uuid>& tags);

    /** Returns a copy of the available tags, in byte order. */
    std::vector<juce::Uuid> getAvailableTags() const;

    /** Returns true when the tag is among the available ones. Message thread only. */
    bool isTagAvailable (const juce::Uuid& tag) const;

    //==============================================================================
    /** Receives changes of the available tags. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Called on the message thread after the set changed (once for several changes). */
        virtual void availableTagsChanged (TagStateCache& cache) = 0;
    };

    /** Registers a listener; null and listeners already registered are ignored.
        Listeners are called from the most recently added to the first.
    */
    void addListener (Listener* listener);

    /** Deregisters a listener; safe while the listeners are being called. */
    void removeListener (Listener* listener);

    /** @internal */
    void handleAsyncUpdate() override;

private:
    //==============================================================================
    void replaceAvailableTags (std::set<juce::Uuid>&& newTags);

    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;
    std::set<juce::Uuid> availableTags; // message thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagStateCache)
};

} // namespace svsdk
