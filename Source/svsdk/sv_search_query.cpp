/*
 * Keeps the search criteria in a property map, a tag state holder and a list of attribute ranges,
 * and turns their changes into one merged asynchronous call to the listeners. Setters for
 * properties and ranges compare first and then post the update themselves; a tag change goes to
 * the holder, whose own callback then posts the query's update. The property table drives
 * defaults, loading, comparison and clearing, so these four stay in step. Constructors fill in the
 * defaults before they lay saved or copied state over them or start listening to the holder, and
 * delivery walks the listeners under a lock with a position that removals can correct.
 */
#include "sv_search_query.h"

#include <svsdk/sv_tag_manager.h>

#include <database/local_sample_database_schema.h>
#include <database/sv_audio_attribute_table.h>

#include <algorithm>

namespace svsdk
{

namespace
{
/** A null uuid or the missing-tag marker is what a failed tag lookup or completion hands over;
    storing it would make the search look for a tag that cannot exist.
*/
bool namesNoTag (const juce::Uuid& tag)
{
    return tag.isNull() || tag == SpecialUuids::noSuchTag;
}

/** The summary view maker that the user interface installed, if any. */
struct InstalledViewFactory
{
    juce::SpinLock lock;
    SearchQuery::ViewComponentFactory factory;
};

// A local static is built on first use, so a maker can be installed even while other globals are
// still being constructed.
InstalledViewFactory& getInstalledViewFactory()
{
    static InstalledViewFactory installed;
    return installed;
}
} // namespace

//==============================================================================
const std::vector<SearchQuery::PropertyDefinition>& SearchQuery::getPropertyTable()
{
    using namespace Ids;

    // Each row gives a name, its default and whether clear() leaves it alone. A new row is enough
    // for defaults, loading, comparison and clearing, but hasAnyCriteria() names its properties by
    // hand and needs its own change if the new one narrows a search.
    static const std::vector<PropertyDefinition> table{
        {useBpm, false, false},
        {minBpm, 10.0, false},
        {maxBpm, 999.0, false},
        {useReleasedDate, false, false},
        {minReleasedDate, 0.0, false},
        {maxReleasedDate, 1.0, false},
        {string, juce::String(), false},
        {downloadedItems, false, true},
        {searchStore, true, true},
        {searchDatabase, true, true},
        {jamahookMode, 0, false},
        {similarityOrigin, juce::String(), false},
        {jamahookUuid, juce::String(), false},
        {jamahookSha, juce::String(), false},
        {jamahookFilename, juce::String(), false},
        {folders, juce::String(), true},
    };

    return table;
}

bool SearchQuery::isKnownProperty (const juce::Identifier& name)
{
    const auto& table = getPropertyTable();
    return std::any_of (table.begin(), table.end(),
                        [&] (const PropertyDefinition& d) { return d.name == name; });
}

//==============================================================================
SearchQuery::SearchQuery (TagLookAndFeel* painterToUse, TagManager* catalogueToUse)
    : painter (painterToUse), catalogue (catalogueToUse)
{
    // The map is still empty, so the properties that clear() keeps need their first value here
    // too.
    resetToDefaults (true);
    tagStates.addListener (this);
}

SearchQuery::SearchQuery (TagLookAndFeel* painterToUse, TagManager* catalogueToUse,
                          const juce::ValueTree& state)
    : painter (painterToUse), catalogue (catalogueToUse)
{
    // Defaults go in first so that a partial state still gives a full query: a state holding only
    // minBpm 120 ends with minBpm 120 and maxBpm 999.0.
    resetToDefaults (true);

    for (int i = 0; i < state.getNumProperties(); ++i)
    {
        const auto name = state.getPropertyName (i);

        // The value is stored without conversion, so a number that arrives as text stays text and
        // is converted by the readers.
        if (isKnownProperty (name))
            properties[name] = state.getProperty (name);
    }

    tagStates = TagStateHolder (state.getChildWithName (Ids::tagStateHolder));
    dropTagsThatNameNoTag();

    attributeFilters.loadFrom (state.getChildWithName (Ids::audioAttributeFilter));

    // Unlike the copy constructor, this one leaves an update posted by the loading steps pending.
    tagStates.addListener (this);
}

SearchQuery::SearchQuery (const SearchQuery& other)
    : TagStateHolder::Listener(), juce::AsyncUpdater(), painter (other.painter), catalogue (other.catalogue),
      properties (other.properties), attributeFilters (other.attributeFilters)
{
    // Copying the states posts the holder's update, which nobody can hear yet. Background
    // searches take copies and may destroy them on their own thread, where a pending update
    // would race the message thread, so the copy starts without one.
    tagStates = other.tagStates;
    tagStates.cancelPendingUpdate();
    tagStates.addListener (this);
}

SearchQuery& SearchQuery::operator= (const SearchQuery& other)
{
    if (this == &other)
        return *this;

    properties = other.properties;
    tagStates = other.tagStates;
    attributeFilters = other.attributeFilters;
    // Covers the properties and ranges, of which the holder's update knows nothing. If that update
    // arrives while this one is still pending, the two merge into one call to the listeners.
    notifyChanged();
    return *this;
}

SearchQuery::~SearchQuery()
{
    // This has to happen before the AsyncUpdater base is destroyed: by then the derived part is
    // gone, and a late delivery would have no handleAsyncUpdate() to reach.
    cancelPendingUpdate();
    tagStates.removeListener (this);
}

juce::ValueTree SearchQuery::toValueTree() const
{
    juce::ValueTree tree (Ids::searchQuery);

    // The map orders names by their text, not by the address of the pooled string, so equal
    // queries write their properties in the same order on every run.
    for (const auto& [name, value] : properties)
        tree.setProperty (name, value, nullptr);

    tree.appendChild (tagStates.toValueTree(), nullptr);
    tree.appendChild (attributeFilters.toValueTree(), nullptr);
    return tree;
}

// Loading fills the holder directly and so bypasses the refusal in setTagState(); this applies the
// same rule afterwards.
void SearchQuery::dropTagsThatNameNoTag()
{
    for (const auto& tag : {juce::Uuid::null(), SpecialUuids::noSuchTag})
        if (tagStates.getTagState (tag) != TagStateHolder::noState)
            tagStates.removeTag (tag);
}

//==============================================================================
bool SearchQuery::operator== (const SearchQuery& other) const
{
    // The saved form of the states lists every tag with its state in byte order, so equal trees
    // mean equal maps, whatever the state values are.
    return propertiesEqual (other) &&
           tagStates.toValueTree().isEquivalentTo (other.tagStates.toValueTree()) &&
           attributeFiltersEqual (attributeFilters, other.attributeFilters);
}

bool SearchQuery::operator!= (const SearchQuery& other) const
{
    return !operator== (other);
}

bool SearchQuery::propertiesEqual (const SearchQuery& other) const
{
    for (const auto& definition : getPropertyTable())
    {
        const auto mine = properties.find (definition.name);
        const auto theirs = other.properties.find (definition.name);
        const bool haveMine = mine != properties.end();
        const bool haveTheirs = theirs != other.properties.end();

        if (haveMine != haveTheirs)
            return false;

        // Past the test above, haveMine speaks for both sides, so both iterators can be
        // dereferenced.
        if (haveMine && mine->second != theirs->second)
            return false;
    }

    return true;
}

//==============================================================================
void SearchQuery::setProperty (const juce::Identifier& name, const juce::var& value)
{
    // A name not stored before starts as a void var, so its first real value differs and is
    // announced. Storing a void var under a new name adds the entry silently.
    auto& stored = properties[name];

    if (stored == value)
        return;

    stored = value;
    notifyChanged();
}

void SearchQuery::setJamahookReference (const JamahookReference& reference)
{
    // The four calls normally end in one announcement, because updates posted before delivery
    // merge. A null uuid is stored as dashed zeros, not as empty text.
    setProperty (Ids::jamahookUuid, reference.itemUuid.toDashedString());
    setProperty (Ids::jamahookSha, reference.sha);
    setProperty (Ids::jamahookFilename, reference.filename);
    setProperty (Ids::jamahookMode, reference.mode);
}

juce::var SearchQuery::getProperty (const juce::Identifier& name) const
{
    // Looked up with find(), because operator[] would add an entry for an unknown name and cannot
    // be used in a const method.
    const auto found = properties.find (name);
    return found != properties.end() ? found->second : juce::var();
}

bool SearchQuery::getPropertyAsBool (const juce::Identifier& name) const
{
    const auto found = properties.find (name);
    return found != properties.end() && (bool)found->second;
}

void SearchQuery::resetReleaseDate()
{
    setProperty (Ids::minReleasedDate, 0.0);
    setProperty (Ids::maxReleasedDate, 1.0);
    setProperty (Ids::useReleasedDate, false);
}

bool SearchQuery::isJamahookSearch() const
{
    return (int)getProperty (Ids::jamahookMode) != 0;
}

bool SearchQuery::hasSimilarityOrigin() const
{
    return getProperty (Ids::similarityOrigin).toString().isNotEmpty();
}

JamahookReference SearchQuery::getJamahookReference() const
{
    // The struct starts itemUuid as null, which matters when no text is stored: a default
    // juce::Uuid would be a fresh random one.
    JamahookReference reference;
    const auto uuidText = getProperty (Ids::jamahookUuid).toString();

    if (uuidText.isNotEmpty())
        reference.itemUuid = juce::Uuid (uuidText);

    reference.filename = getProperty (Ids::jamahookFilename).toString();
    reference.sha = getProperty (Ids::jamahookSha).toString();
    reference.mode = (int)getProperty (Ids::jamahookMode);
    return reference;
}

std::vector<juce::Uuid> SearchQuery::getFolders() const
{
    std::vector<juce::Uuid> result;
    const auto text = getProperty (Ids::folders).toString();

    // Two spaces in a row produce an empty token between them, which would otherwise add an entry
    // that stands for no folder.
    for (const auto& word : juce::StringArray::fromTokens (text, " ", {}))
        if (word.isNotEmpty())
            result.push_back (juce::Uuid (word));

    return result;
}

//==============================================================================
void SearchQuery::setTagState (const juce::Uuid& tag, int state)
{
    // Handled before the check for tags that name nothing, so a state held under such a uuid can
    // still be removed. Removal leaves relatives as they are.
    if (state == TagStateHolder::noState)
    {
        tagStates.removeTag (tag);
        return;
    }

    if (namesNoTag (tag))
        return;

    if (state == TagStateHolder::includedState && catalogue != nullptr)
    {
        // An included tag replaces any state of its ancestors and any inclusion below it, so a
        // query never asks for a tag and for one of its ancestors at once. Excluded descendants
        // stay: "drums but not snares" is a meaningful search.
        const auto chain = catalogue->getParentChain (tag);

        // The chain begins with the tag itself, so its ancestors start at index 1. If drums is
        // included and snares below it is now included, drums loses its state here.
        for (size_t i = 1; i < chain.size(); ++i)
            if (tagStates.getTagState (chain[i]) != TagStateHolder::noState)
                tagStates.removeTag (chain[i]);

        // The search goes ten levels down; an inclusion deeper than that would stay. Only state 1
        // is removed, so with snares at 3, including drums leaves both entries in place.
        for (const auto& descendant : catalogue->getDescendantTags (tag, 10))
            if (tagStates.getTagState (descendant) == TagStateHolder::includedState)
                tagStates.removeTag (descendant);
    }

    tagStates.setTagState (tag, state);
}

int SearchQuery::getTagState (const juce::Uuid& tag) const
{
    return tagStates.getTagState (tag);
}

std::vector<juce::Uuid> SearchQuery::getIncludedTags() const
{
    return tagStates.getTagsWithState (TagStateHolder::includedState);
}

std::vector<juce::Uuid> SearchQuery::getExcludedTags() const
{
    return tagStates.getTagsWithState (TagStateHolder::excludedState);
}

juce::StringPairArray SearchQuery::describeForAnalytics (bool narrowTags) const
{
    juce::StringPairArray description (true);

    if (catalogue != nullptr)
        description.addArray (catalogue->describeTagsForAnalytics (getIncludedTags()));

    // Set after the catalogue's pairs, so these values win if a key occurs twice.
    description.set ("query", toQueryString (narrowTags));
    description.set ("search_store", getPropertyAsBool (Ids::searchStore) ? "true" : "false");
    description.set ("search_database", getPropertyAsBool (Ids::searchDatabase) ? "true" : "false");
    description.set ("search_jamahookmode", juce::String ((int)getProperty (Ids::jamahookMode)));
    description.set ("search_similarity", hasSimilarityOrigin() ? "true" : "false");
    return description;
}

bool SearchQuery::hasInstrumentTag() const
{
    if (catalogue == nullptr)
        return false;

    for (const auto& tag : getIncludedTags())
        if (catalogue->isTagOrDescendantOf (tag, SpecialUuids::instrumentCategory))
            return true;

    return false;
}

//==============================================================================
void SearchQuery::setAttributeFilter (int attributeId, float start, float end)
{
    const auto* attribute = findAudioAttribute (attributeId);

    if (attribute == nullptr)
        return;

    const auto rangeStart = attribute->valueRange.start;
    const auto rangeEnd = attribute->valueRange.end;
    bool changed;

    // A filter is kept if either end cuts into the value range. For a range of 0 to 1, (0.2, 1)
    // and (0, 0.8) are stored while (0, 1) or anything wider removes the filter. The negated test
    // sends an end that is NaN to setFilter(), and jmax() takes the start as the upper limit for a
    // row whose end lies below its start.
    if (start > rangeStart || !(end >= juce::jmax (rangeEnd, rangeStart)))
        changed = attributeFilters.setFilter (attributeId, start, end);
    else
        changed = attributeFilters.removeFilter (attributeId);

    if (changed)
        notifyChanged();
}

void SearchQuery::removeAttributeFilter (int attributeId)
{
    if (attributeFilters.removeFilter (attributeId))
        notifyChanged();
}

bool SearchQuery::hasAttributeFilter (int attributeId) const
{
    return attributeFilters.hasFilter (attributeId);
}

std::pair<float, float> SearchQuery::getAttributeFilterRange (int attributeId) const
{
    return attributeFilters.getRange (attributeId);
}

std::vector<int> SearchQuery::getAttributeFilterIds() const
{
    std::vector<int> ids;

    for (const auto& entry : attributeFilters.getAttributes())
        ids.push_back (entry.attributeId);

    return ids;
}

//==============================================================================
bool SearchQuery::hasAnyCriteria() const
{
    using namespace Ids;

    // The use flags decide, not the ranges: minBpm 120 with useBpm false does not count, while
    // useBpm true counts even with the full 10 to 999.
    return tagStates.countActiveTags() > 0 || getPropertyAsBool (useBpm) ||
           getPropertyAsBool (useReleasedDate) || getProperty (string).toString().length() > 1 ||
           (int)getProperty (jamahookMode) != 0 || !attributeFilters.isEmpty() ||
           getProperty (similarityOrigin).toString().isNotEmpty();
}

void SearchQuery::clear()
{
    // Has to be read before anything is reset, since afterwards the answer would be false.
    const bool had = hasAnyCriteria();

    // All states go at once, without a call per tag; an empty holder is left alone so that
    // clearing a query without criteria announces nothing at all.
    if (tagStates.countActiveTags() > 0)
        tagStates = TagStateHolder();

    resetToDefaults (false);

    // A query that held only a one-character text is emptied too, but silently, because such a
    // text is no criterion.
    if (had)
        notifyChanged();
}

void SearchQuery::resetToDefaults (bool all)
{
    // Writes past setProperty(), which announces nothing and also restores the type: an integer 10
    // in minBpm becomes 10.0 again, where setProperty() would keep the equal old value. Names
    // outside the table keep their values.
    for (const auto& definition : getPropertyTable())
        if (all || !definition.keptByClear)
            properties[definition.name] = definition.defaultValue;

    attributeFilters.clear();
}

//==============================================================================
void SearchQuery::setViewComponentFactory (ViewComponentFactory factory)
{
    auto& installed = getInstalledViewFactory();
    const juce::SpinLock::ScopedLockType sl (installed.lock);
    // The previous maker is released while the spin lock is held. The lock is not re-entrant, so
    // destroying what that maker captured must not lead back into these two functions.
    installed.factory = std::move (factory);
}

SearchQuery::ViewComponentFactory SearchQuery::getViewComponentFactory()
{
    // A spin lock suits the copy, not the call: the maker builds a whole component.
    auto& installed = getInstalledViewFactory();
    const juce::SpinLock::ScopedLockType sl (installed.lock);
    // The copy is made before the lock is released, and the caller's copy stays usable after
    // another maker is installed.
    return installed.factory;
}

//==============================================================================
void SearchQuery::addListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);

    // New entries go to the end, behind the position of a pass in progress, which only moves down.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void SearchQuery::removeListener (Listener* listener)
{
    // A pass holds this lock throughout, so a removal from another thread waits for it to finish,
    // and the listener is not called after this returns. A listener must therefore not wait for a
    // thread that is removing one.
    const juce::ScopedLock sl (listenerLock);
    const auto index = listeners.indexOf (listener);

    if (index < 0)
        return;

    // Take A, B, C, D with C being called at position 2. If C removes A, C moves to 1 and the
    // position follows, so B at 0 is next; left at 2, it would step to 1 and call C again. If C
    // removes itself, the position stays and B at 1 is next.
    listeners.remove (index);

    // A pass walks from the end towards the start. Removing an entry below its position shifts
    // the entries it has still to call down by one, so its position moves with them.
    for (auto* position : activeIterations)
        if (index < *position)
            --*position;
}

void SearchQuery::notifyChanged()
{
    const juce::ScopedLock sl (listenerLock);

    // Without listeners nothing is posted, so setting a property on a background copy leaves the
    // message queue alone. A listener added later does not hear of earlier changes.
    if (!listeners.isEmpty())
        triggerAsyncUpdate();
}

void SearchQuery::tagStatesChanged()
{
    notifyChanged();
}

void SearchQuery::handleAsyncUpdate()
{
    const juce::ScopedLock sl (listenerLock);

    int position = listeners.size();
    // Publishes the address of the local position so that removeListener() can adjust it. The list
    // can hold several, because a listener may cause a nested pass on the same thread.
    activeIterations.push_back (&position);

    while (--position >= 0)
    {
        if (position >= listeners.size())
            continue;

        // The listener must not destroy the query, since the loop and the clean-up below still use
        // its members and its lock.
        listeners.getUnchecked (position)->searchQueryChanged();
    }

    // The pointer has to go before position leaves scope, or a later removal would write through a
    // dangling address.
    activeIterations.erase (std::find (activeIterations.begin(), activeIterations.end(), &position));
}

} // namespace svsdk
