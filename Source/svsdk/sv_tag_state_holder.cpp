/*
 * Keeps a state for each chosen tag in one class and the set of currently available tags in
 * another, and tells listeners when either changes. A change of one tag's state is announced at
 * once and again through an asynchronous update that merges a burst of changes into one call. The
 * states can be written to a ValueTree and read back by the constructor. The available tags are
 * replaced as a whole, and their listeners hear of it asynchronously, only when the set really
 * differs.
 */
#include "sv_tag_state_holder.h"

#include "sv_ids.h"

namespace svsdk
{

namespace
{
/** juce::Uuid reads any text, taking whatever hex digits it finds and padding with zeros, so
    a damaged file would otherwise turn into made-up tags. Only the plain and the dashed
    forms of a full, non-null UUID are accepted.
*/
bool readUuid (const juce::var& value, juce::Uuid& result)
{
    // A missing property arrives as a void var, which is not a string, so it is rejected here too.
    if (!value.isString())
        return false;

    const auto text = value.toString().trim();
    const auto digits = text.removeCharacters ("-");

    if (digits.length() != 32 || !digits.containsOnly ("0123456789abcdefABCDEF"))
        return false;

    // Removing the dashes hides where they stood, so their places are checked on the text itself.
    // With 32 digits, 36 characters leave exactly four dashes, which must split the digits
    // 8-4-4-4-12; a text of 33 characters with one stray dash fails.
    if (text.length() != 32 &&
        (text.length() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-'))
        return false;

    result = juce::Uuid (digits);
    // Thirty-two zeros pass the checks above but make the null UUID.
    return !result.isNull();
}
} // namespace

//==============================================================================
TagStateHolder::TagStateHolder() = default;

TagStateHolder::TagStateHolder (const juce::ValueTree& tree)
{
    // The type of a child is not checked, only its uuid. If two children carry the same uuid the
    // later one wins, and a later one without a state removes the tag again.
    for (const auto& child : tree)
    {
        juce::Uuid tag;

        if (!readUuid (child.getProperty (Ids::uuid), tag))
            continue;

        setTagState (tag, (int)child.getProperty (Ids::state, noState));
    }
}

TagStateHolder::~TagStateHolder()
{
    // The constructor from a tree may already have posted an update, so one can be pending even if
    // nothing changed since.
    cancelPendingUpdate();
    listeners.clear();
}

// Takes over the states only: listeners stay with their own holder. They get tagStatesChanged()
// later but no tagStateChanged() for the single tags, so they must read the states afresh.
TagStateHolder& TagStateHolder::operator= (const TagStateHolder& other)
{
    if (this != &other)
        states = other.states;

    triggerAsyncUpdate();
    return *this;
}

//==============================================================================
void TagStateHolder::setTagState (const juce::Uuid& tag, int state)
{
    // noState is expressed by absence from the map, which is what lets countActiveTags() return
    // the map's size.
    if (state == noState)
    {
        removeTag (tag);
        return;
    }

    auto& stored = states[tag];

    if (stored == state)
        return;

    stored = state;
    // The flag is false for a removed tag and also for a stored state other than includedState. A
    // listener that must tell them apart asks getTagState(), which already gives the new value.
    announceChange (tag, state == includedState);
}

void TagStateHolder::toggleTag (const juce::Uuid& tag)
{
    const auto found = states.find (tag);

    // Only an included tag is switched off. A tag with another stored state becomes included, just
    // like an absent one, so toggling it twice ends with no entry rather than the earlier state.
    if (found != states.end() && found->second == includedState)
    {
        states.erase (found);
        announceChange (tag, false);
    }
    else
    {
        states[tag] = includedState;
        announceChange (tag, true);
    }
}

void TagStateHolder::removeTag (const juce::Uuid& tag)
{
    // erase() returns the number of entries removed, so removing an absent tag announces nothing.
    if (states.erase (tag) > 0)
        announceChange (tag, false);
}

int TagStateHolder::getTagState (const juce::Uuid& tag) const
{
    const auto found = states.find (tag);
    return found != states.end() ? found->second : noState;
}

std::vector<juce::Uuid> TagStateHolder::getTagsWithState (int state) const
{
    // Filled in the map's uuid order, not the order of selection. Asking for noState gives an
    // empty list, as such tags have no entry.
    std::vector<juce::Uuid> result;

    for (const auto& [tag, stored] : states)
        if (stored == state)
            result.push_back (tag);

    return result;
}

int TagStateHolder::countActiveTags() const
{
    return (int)states.size();
}

//==============================================================================
juce::ValueTree TagStateHolder::toValueTree() const
{
    juce::ValueTree tree (Ids::tagStateHolder);

    for (const auto& [tag, state] : states)
    {
        juce::ValueTree node (Ids::node);
        // The dashed form is one of the two that readUuid() accepts, so the constructor can read
        // this tree back.
        node.setProperty (Ids::uuid, tag.toDashedString(), nullptr);
        node.setProperty (Ids::state, state, nullptr);
        tree.appendChild (node, nullptr);
    }

    return tree;
}

//==============================================================================
void TagStateHolder::addListener (Listener* listener)
{
    // ListenerList asserts on null; callers are allowed to pass one here.
    if (listener != nullptr)
        listeners.add (listener);
}

void TagStateHolder::removeListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.remove (listener);
}

void TagStateHolder::handleAsyncUpdate()
{
    // The lambda form walks the list with an iterator that the list keeps up to date, so a
    // listener removed by another's callback is skipped rather than called after removal.
    listeners.call ([] (Listener& l) { l.tagStatesChanged(); });
}

// Setting three tags within one message callback gives three tagStateChanged() calls at once, then
// a single tagStatesChanged() when the message loop runs again.
void TagStateHolder::announceChange (const juce::Uuid& tag, bool included)
{
    listeners.call ([&tag, included] (Listener& l) { l.tagStateChanged (tag, included); });
    triggerAsyncUpdate();
}

//==============================================================================
TagStateCache::TagStateCache() = default;

TagStateCache::~TagStateCache()
{
    cancelPendingUpdate();
    listeners.clear();
}

void TagStateCache::setAvailableTags (const std::set<juce::Uuid>& tags)
{
    // Copied because replaceAvailableTags() moves from its argument and the caller's set must stay
    // intact.
    replaceAvailableTags (std::set<juce::Uuid> (tags));
}

void TagStateCache::setAvailableTags (const std::map<juce::Uuid, int>& tags)
{
    std::set<juce::Uuid> keys;

    // The counts are ignored, so a tag counted 0 is available as well. The map's keys come in the
    // set's order, which makes the end the right hint for each insertion.
    for (const auto& entry : tags)
        keys.insert (keys.end(), entry.first);

    replaceAvailableTags (std::move (keys));
}

void TagStateCache::setAvailableTags (const std::vector<juce::Uuid>& tags)
{
    replaceAvailableTags (std::set<juce::Uuid> (tags.begin(), tags.end()));
}

std::vector<juce::Uuid> TagStateCache::getAvailableTags() const
{
    return {availableTags.begin(), availableTags.end()};
}

bool TagStateCache::isTagAvailable (const juce::Uuid& tag) const
{
    return availableTags.count (tag) > 0;
}

void TagStateCache::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void TagStateCache::removeListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.remove (listener);
}

void TagStateCache::handleAsyncUpdate()
{
    listeners.call ([this] (Listener& l) { l.availableTagsChanged (*this); });
}

// The three setters meet here, so order and duplicates no longer matter: after {A, B}, a vector B,
// A, A gives an equal set and posts nothing.
void TagStateCache::replaceAvailableTags (std::set<juce::Uuid>&& newTags)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (newTags == availableTags)
        return;

    // Queries see the new set at once, while listeners are called later and read the set current
    // at that time. Two replacements in a row therefore give one call, with the second set.
    availableTags = std::move (newTags);
    triggerAsyncUpdate();
}

} // namespace svsdk
