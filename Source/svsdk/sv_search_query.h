#pragma once

#include <svsdk/sv_audio_attribute_filter.h>
#include <svsdk/sv_ids.h>
#include <svsdk/sv_tag_state_holder.h>

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace juce
{
class Component;
}

namespace svsdk
{

class TagLookAndFeel;
class TagManager;

//==============================================================================
/** The reference of a search through the outside Jamahook service, as the query stores it. */
struct JamahookReference
{
    juce::Uuid itemUuid{juce::Uuid::null()}; ///< all zero when the stored text is empty or unreadable
    juce::String filename;
    juce::String sha;
    int mode = 0; ///< 0 off, 2 rhythmic, any other value harmonic
};

//==============================================================================
/**
    What the user is searching for: the one model that every search editor changes and every
    search consumer reads.

    A query holds three kinds of criteria:
    - named properties: free text, tempo and release-date ranges, the places to search, similarity
      references and a folder restriction (see Ids; the 16 known names are always
      present, holding their defaults until set);
    - a state per tag: 1 included, 3 excluded;
    - audio attribute ranges, at most one per attribute.

    Changes are announced to Listener::searchQueryChanged() asynchronously on the message thread,
    once for any number of changes made before the message thread gets round to it. A change of
    tag states travels in two asynchronous steps (the tag state holder's, then the query's).

    The query belongs to the message thread. Background work takes a copy made there and never
    touches the live query; only the listener list is locked.
*/
class SearchQuery : public TagStateHolder::Listener, public juce::AsyncUpdater
{
public:
    //==============================================================================
    /** Creates a query with every property at its default, no tag states, no attribute ranges and
        no listeners.

        @param painter      draws tags for the summary views made from this query; not owned,
                            may be null where nothing is drawn
        @param catalogue    the tag catalogue that places tags in the tree (ancestors, tag types,
                            key tags); not owned, must outlive the query. With a null catalogue
                            every tag stands alone: including one clears no relative, and the text
                            form treats all tags as one group of unplaced tags.
    */
    SearchQuery (TagLookAndFeel* painter, TagManager* catalogue);

    /** Creates a query from the form written by toValueTree(), for saved and recent searches and
        the workspace's tabs.

        Properties with one of the 16 known names are taken as stored (type included); other
        properties and the tree's type are ignored. Missing properties and children leave the
        defaults. Tag states with a null uuid or the catalogue's missing-tag marker are dropped
        (they name no tag). Nobody is notified, apart from the tag state holder's own posted
        update, which reaches listeners added before it is delivered.
    */
    SearchQuery (TagLookAndFeel* painter, TagManager* catalogue, const juce::ValueTree& state);

    /** Copies painter, catalogue, properties, tag states and attribute ranges; listeners are not
        copied. Background searches and summary views work on such copies.
    */
    SearchQuery (const SearchQuery& other);

    /** Replaces properties, tag states and attribute ranges with the other's, keeping this
        query's listeners, painter and catalogue, then announces the change (even when the two
        were equal already). Assigning a query to itself does nothing.
    */
    SearchQuery& operator= (const SearchQuery& other);

    /** Cancels a pending notification. Listeners must have removed themselves already if they
        outlive the query.
    */
    ~SearchQuery() override;

    /** Returns the query's saved form: a tree of type "SearchQuery" with one property per stored
        name (the 16 known ones and any others set; in name order), then a "TagStateHolder" child
        and an "AudioAttributeFilter" child.
    */
    juce::ValueTree toValueTree() const;

    //==============================================================================
    /** True when the known properties, the tag states and the attribute ranges are equal.
        Properties outside the 16 known names are not compared, and the order in which attribute
        ranges were added does not matter. The results view skips a search equal to the last one.
    */
    bool operator== (const SearchQuery& other) const;

    /** The negation of operator==. */
    bool operator!= (const SearchQuery& other) const;

    /** True when each of the 16 known properties is present in both queries or in neither, with
        values equal under juce::var's equality (which converts: 10 and 10.0 are equal).
    */
    bool propertiesEqual (const SearchQuery& other) const;

    /** True for the 16 query properties listed in Ids (not for the tree type "SearchQuery"). */
    static bool isKnownProperty (const juce::Identifier& name);

    //==============================================================================
    /** Stores a property and announces the change, unless the stored value already equals the
        new one under juce::var's equality (then the stored value, type included, stays).
        Any name may be stored; names outside the known 16 are saved but neither compared, nor
        counted as criteria, nor read back by loading.
    */
    void setProperty (const juce::Identifier& name, const juce::var& value);

    /** Returns a copy of the stored value, or a void var when the name was never stored. */
    juce::var getProperty (const juce::Identifier& name) const;

    /** Stores the reference as "jamahookUuid" (dashed), "jamahookSha", "jamahookFilename" and
        "jamahookMode", in that order, each through setProperty(): values equal to the stored ones
        announce nothing.
    */
    void setJamahookReference (const JamahookReference& reference);

    /** Returns the stored value converted to bool, false when the name was never stored. */
    bool getPropertyAsBool (const juce::Identifier& name) const;

    /** Puts the release-date range back to the full scale and out of the search: sets
        "minReleasedDate" to 0.0, "maxReleasedDate" to 1.0 and "useReleasedDate" to false.
    */
    void resetReleaseDate();

    /** True when "jamahookMode" is not 0. */
    bool isJamahookSearch() const;

    /** True when "similarityOrigin" holds a reference sound (is not empty). */
    bool hasSimilarityOrigin() const;

    /** Reads the Jamahook reference from its four properties. */
    JamahookReference getJamahookReference() const;

    /** The folders the search is limited to: the "folders" text split at spaces, empty words
        skipped, each word read as a uuid, in text order. Empty when the search is not limited.
    */
    std::vector<juce::Uuid> getFolders() const;

    //==============================================================================
    /** Sets a tag's state: 1 includes it, 3 excludes it, 0 removes its state.

        Including a tag first removes the state of each of its ancestors and the inclusion of each
        of its descendants (ten levels deep; excluded descendants stay excluded), so that a query
        never includes both a tag and one of its ancestors. Other non-zero states are stored as
        given.

        A null uuid and the catalogue's missing-tag marker (what a lookup by name gives when it
        finds nothing) name no tag: setting a non-zero state for them is refused.
    */
    void setTagState (const juce::Uuid& tag, int state);

    /** Returns the tag's state, 0 when it has none. */
    int getTagState (const juce::Uuid& tag) const;

    /** Returns the included tags (state 1) in ascending byte order of their uuids. */
    std::vector<juce::Uuid> getIncludedTags() const;

    /** Returns the excluded tags (state 3) in ascending byte order of their uuids. */
    std::vector<juce::Uuid> getExcludedTags() const;

    /** True when an included tag is the instrument root or lies below it. False without a
        catalogue.
    */
    bool hasInstrumentTag() const;

    /** The holder of the query's tag states, for views that follow single tag changes or toggle
        a tag without the relatives' clean-up of setTagState(). Changes made through it reach the
        query's listeners as any other tag change does.
    */
    TagStateHolder& getTagStateHolder() noexcept { return tagStates; }

    //==============================================================================
    /** Restricts an audio attribute to a range of values, or lifts the restriction when the range
        covers the attribute's whole value range (as a slider pushed to both ends does, passing the
        lowest and the largest float). An end below the start is raised to the start. Announces
        the change when the list of ranges changed. Ids that are not rows of the audio attribute
        table are ignored.
    */
    void setAttributeFilter (int attributeId, float start, float end);

    /** Lifts the restriction of an attribute, announcing it when there was one. */
    void removeAttributeFilter (int attributeId);

    /** True when the attribute is restricted. */
    bool hasAttributeFilter (int attributeId) const;

    /** Returns the attribute's range (start, end), or (0, 0) when it is not restricted. */
    std::pair<float, float> getAttributeFilterRange (int attributeId) const;

    /** Returns the restricted attributes' ids in the order they were first restricted. */
    std::vector<int> getAttributeFilterIds() const;

    /** Returns the attribute ranges as a whole, for the searches that apply them. */
    const AudioAttributeFilter& getAttributeFilters() const noexcept { return attributeFilters; }

    //==============================================================================
    /** True when the query narrows the search: a tag has a state, the tempo or release-date range
        is in use, the free text has at least two characters, a Jamahook search is set, an
        attribute range exists, or a similarity reference is set. The places to search, the
        downloaded-items restriction and the folder restriction never count.
    */
    bool hasAnyCriteria() const;

    /** Removes every criterion: all tag states, all attribute ranges and every property except
        "downloadedItems", "searchStore", "searchDatabase" and "folders", which keep their values.
        Announces the change only when the query had criteria.
    */
    void clear();

    /** Puts properties back to their defaults directly, without announcing anything: all 16 when
        all is true, otherwise all but the four that clear() keeps. Also removes every attribute
        range. Tag states are not touched.
    */
    void resetToDefaults (bool all);

    //==============================================================================
    /** Returns the query as one line of search text, as the local search language, the store
        search and the usage events read it.

        The free text comes first, unchanged; then the included tags, the tempo and release-date
        ranges; the excluded tags form one NOT clause at the end. A query without any criterion
        gives "all:yes". Similarity references and attribute ranges are not part of the text.

        @param narrowTags   the user's "Narrow search" preference (the application option
                            "narrow_search2"): when true every included tag is a term of its own;
                            when false the included tags are grouped by tag type (instruments
                            joined with AND, musical keys with OR followed by the scale, any other
                            type with OR).

        Uses the current time for the release-date range. Message thread, or a thread that owns
        the query (a copy).
    */
    juce::String toQueryString (bool narrowTags) const;

    /** Describes the query for the usage event of a search, as named text pairs (keys compared
        ignoring case), in this order: the catalogue's "selected_tags_" pairs of the included
        tags (none without a catalogue), "query" (toQueryString (narrowTags)), "search_store" and
        "search_database" ("true" or "false"), "search_jamahookmode" (the mode in decimal) and
        "search_similarity" ("true" when a similarity reference is set).

        @param narrowTags   the application option "narrow_search2", as for toQueryString()
    */
    juce::StringPairArray describeForAnalytics (bool narrowTags) const;

    //==============================================================================
    /** Makes the summary view of a query: a component that shows the query's criteria as a row
        of chips drawn by the painter, with tags placed by the catalogue. The view must keep its
        own copy of the query, which may go away first.
    */
    using ViewComponentFactory = std::function<std::unique_ptr<juce::Component> (
        TagLookAndFeel* painter, const SearchQuery& query, TagManager* catalogue)>;

    /** Installs another maker of summary views for every query (a test's stand-in, say); an
        empty function brings back the standard chip row. Safe from any thread, but a view made
        while another thread installs may come from either.
    */
    static void setViewComponentFactory (ViewComponentFactory factory);

    /** Returns a new summary view of this query, owned by the caller: a view of a copy of the
        query, drawn with this query's painter and catalogue. That is the installed maker's view
        when there is one, else the user interface's SearchQueryViewComponent. Message thread,
        like the view itself.

        Defined with the user interface (it makes and deletes components), so only code that
        links the user-interface library can call it; the model itself never does.
    */
    std::unique_ptr<juce::Component> createViewComponent() const;

    /** The maker installed with setViewComponentFactory(), or an empty function. Any thread. */
    static ViewComponentFactory getViewComponentFactory();

    //==============================================================================
    /** Receives changes of a query. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Called on the message thread after the query changed; once for several changes made
            in a row. The listener keeps its own reference to the query.
        */
        virtual void searchQueryChanged() = 0;
    };

    /** Registers a listener; null and listeners already registered are ignored. Listeners are
        called from the most recently added to the first. May be called from within
        searchQueryChanged(); a listener added then is first called on the next change.
    */
    void addListener (Listener* listener);

    /** Deregisters a listener. Safe while listeners are being called: a listener removed then is
        not called any more, and no other listener is skipped or called twice.
    */
    void removeListener (Listener* listener);

    //==============================================================================
    /** @internal */
    void tagStatesChanged() override;
    /** @internal */
    void handleAsyncUpdate() override;

private:
    //==============================================================================
    struct PropertyDefinition
    {
        juce::Identifier name;
        juce::var defaultValue;
        bool keptByClear;
    };

    struct IdentifierOrder
    {
        bool operator() (const juce::Identifier& a, const juce::Identifier& b) const
        {
            return a.toString().compare (b.toString()) < 0;
        }
    };

    static const std::vector<PropertyDefinition>& getPropertyTable();

    void notifyChanged();
    void dropTagsThatNameNoTag();

    TagLookAndFeel* painter = nullptr;
    TagManager* catalogue = nullptr;

    TagStateHolder tagStates;
    std::map<juce::Identifier, juce::var, IdentifierOrder> properties;
    AudioAttributeFilter attributeFilters;

    // Guards listeners and activeIterations; held for a whole notification pass, so listeners
    // may add or remove listeners from within their call (the lock is re-entrant).
    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;
    std::vector<int*> activeIterations; // positions of notification passes in progress

    JUCE_LEAK_DETECTOR (SearchQuery)
};

} // namespace svsdk
