#pragma once

#include <svsdk/sv_key_tag_table.h>
#include <svsdk/sv_tag.h>

#include <foundation/sv_startup_class_interface.h>
#include <foundation/sv_tag_manager_api_interface.h>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace svsdk
{

/** Fixed tags that the catalogue compares against beside those in SpecialUuids. */
namespace TagUuids
{
/** This tag alone is hidden (its children are not). */
inline const juce::Uuid hiddenTag = uuidFromText ("5dcb4009-f101-46d9-8da8-f0f96e2c386d");
} // namespace TagUuids

//==============================================================================
/**
    The application's catalogue of tags: every tag the web service knows (instruments, genres,
    labels, content types, formats, keys and the user's own tags) with its parent, name, colour and
    two computed sort positions.

    It fills itself at once from its cache file, then downloads the current tag list on a thread of
    its own and replaces its content with it. After each change it marks hidden tags, rebuilds its
    key table, recomputes the sort positions (once enableSortOrders() was called), tells its
    listeners on the message thread and writes the cache back.

    Every query takes the data lock, so the catalogue may be read from any thread. Records are
    handed out as copies. Create and destroy it on the message thread.
*/
class TagManager : public juce::AsyncUpdater, public juce::Thread, public StartupClassInterface
{
public:
    /** Receives (message text, tag uuid); the uuid is null when the message is about no tag.
        Called on whichever thread met the problem, possibly holding the data lock: it must not
        wait for another thread that queries the catalogue.
    */
    using ErrorCallback = std::function<void (const juce::String& message, const juce::Uuid& tag)>;

    /** How long the download thread waits. The defaults are the product's; tests shorten them. */
    struct DownloadTiming
    {
        int servicePollMs = 200;    ///< between two questions whether the service is ready
        int retryWaitStepMs = 1500; ///< attempt n that failed waits n times this
    };

    /** Reads the cache file (a missing or unreadable one leaves the catalogue empty), then starts
        the download thread.

        @param api        the web service's tag interface; must outlive the catalogue
        @param cacheFile  "tags.cache" in the account's data folder; an empty File keeps no cache
        @param onError    see ErrorCallback; may be empty
    */
    TagManager (TagManagerApiInterface& api, const juce::File& cacheFile, ErrorCallback onError);

    /** The same with other waits for the download thread (tests). */
    TagManager (TagManagerApiInterface& api, const juce::File& cacheFile, ErrorCallback onError,
                DownloadTiming timing);

    /** Stops the download thread (waiting up to 20 s) before anything is released. */
    ~TagManager() override;

    //==============================================================================
    /** Told after the catalogue's content changed. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The tags were replaced or edited. Message thread, except that updateTag() calls it on
            the caller's thread while holding the data lock.
        */
        virtual void tagsChanged() = 0;
    };

    /** Adds a listener; null and a listener already present are ignored. The catalogue does not
        own it. Listeners are called most recently added first.
    */
    void addListener (Listener* listener);

    /** Removes a listener. Safe during a notification: a listener removed by an earlier one is not
        called.
    */
    void removeListener (Listener* listener);

    //==============================================================================
    /** True once the catalogue holds at least one tag. */
    bool isReady() const override;

    /** A copy of the tag's record.

        The null uuid gives a placeholder named "NULL". A uuid the catalogue lacks calls the error
        callback with "Tag not found" and gives a placeholder named "INVALID " plus the first 8
        characters of the uuid. Placeholders hang below the top root, are read-only and opaque
        white. Use containsTag() first to ask without a report.
    */
    SvTag getTag (const juce::Uuid& tag) const;

    /** Stores the record, replacing every field of an existing one with the same uuid (the hidden
        flag and sort positions included). With notify, the usual asynchronous update follows
        (listeners, cache).
    */
    void addTag (const SvTag& tag, bool notify);

    /** Stores the record like addTag(), then calls every listener at once, on this thread and
        still holding the data lock; no asynchronous update follows (sort positions, hidden flags
        and the cache are not refreshed). For undoable edits of one tag.
    */
    void updateTag (const SvTag& tag);

    /** Removes the tag (absent ones are ignored) and posts the asynchronous update. Its children
        are not removed and keep their link to it.
    */
    void removeTag (const juce::Uuid& tag);

    /** From now on every update recomputes the sort positions; computes them at once. */
    void enableSortOrders();

    /** Writes the catalogue to the cache file (nothing when the path is empty); a failure calls
        the error callback with "Could not save tag cache". Updates call it themselves.
    */
    void saveCache() const;

    /** Report lines for the library validator: whether the cache file exists and how old it is,
        tags without a parent entry, tags without a name and duplicate names. Repairs nothing.
    */
    juce::StringArray checkConsistency() const;

    /** The tags of a downloaded tag document, in document order: each child element named "tag"
        with a uuid, name, colour (hexadecimal RGB, always opaque), read_only ("true") and
        parent/uuid (no "parent" element: the top root). Elements without a usable uuid or with
        an empty name are left out.
    */
    static std::vector<SvTag> readTagDocument (const juce::XmlElement& document);

    //==============================================================================
    /** The tag, its parent, grandparent and so on up to its top-level tag; never the top root
        (so the top root gives an empty list). The walk stops before the missing-tag marker and
        after a tag that the catalogue lacks (so such a tag gives just itself); at most 255 entries,
        which also ends a parent cycle.
    */
    std::vector<juce::Uuid> getParentChain (const juce::Uuid& tag) const;

    /** The tag-type root above a tag (such as "INSTRUMENT"), the tag itself when it is one, or the
        user tags root for the user's own tags; null for top-level tags and unknown tags.
    */
    juce::Uuid getRootTag (const juce::Uuid& tag) const;

    /** The name of getRootTag(), "User Tags" for the user's own tags, empty when there is none. */
    juce::String getRootName (const juce::Uuid& tag) const;

    /** True when the tag is the ancestor or lies below it. Bounded, so a parent cycle ends. */
    bool isTagOrDescendantOf (const juce::Uuid& tag, const juce::Uuid& ancestor) const;

    /** True when the tag or one of its first 99 ancestors is named exactly so; the top root and
        the missing-tag marker end the walk.
    */
    bool isTagOrAncestorNamed (const juce::Uuid& tag, const juce::String& name) const;

    /** Every tag whose parent is the given tag, in catalogue order. */
    std::vector<juce::Uuid> getChildTags (const juce::Uuid& parent) const;

    /** The children (catalogue order), then for each child in turn its descendants one level
        less deep. Depth 1 gives the children alone, 0 or less nothing. Each tag appears once, and
        the depth is capped at 255, so a parent cycle ends.
    */
    std::vector<juce::Uuid> getDescendantTags (const juce::Uuid& tag, int depth) const;

    /** True when some tag names this one as its parent. */
    bool hasChildTags (const juce::Uuid& tag) const;

    /** The given tags and all their ancestors, each once, without the system tag root and the top
        root, ordered by their bytes.
    */
    std::vector<juce::Uuid> getTagsWithAncestors (const std::vector<juce::Uuid>& tags) const;

    /** True when the catalogue holds the tag. Reports nothing. */
    bool containsTag (const juce::Uuid& tag) const;

    /** Every tag, in catalogue order (unsorted, stable while the catalogue does not change). */
    std::vector<juce::Uuid> getAllTags() const;

    //==============================================================================
    /** The first tag in catalogue order named exactly so, else SpecialUuids::noSuchTag (a uuid
        that matches nothing when put into a query). Names are not unique: prefer
        findTagByNameUnder() when the branch is known.
    */
    juce::Uuid findTagByName (const juce::String& name) const;

    /** The first of the parent's descendants (to depth 10) named exactly so; a null parent stands
        for the top root. Null when there is none (unlike findTagByName()).
    */
    juce::Uuid findTagByNameUnder (const juce::Uuid& parent, const juce::String& name) const;

    /** Every tag, in catalogue order, whose name starts with the text or occurs in the text as a
        whole word, both ignoring case: "kick drum" finds "Kick" and "Kick Ravu". Empty text gives
        every tag.
    */
    std::vector<juce::Uuid> findTags (const juce::String& text) const;

    /** False when a tag other than ignoredTag is named exactly so. */
    bool isTagNameUnused (const juce::String& name, const juce::Uuid& ignoredTag) const;

    //==============================================================================
    /** True only when both tags are known and a's sortOrder is below b's: a comparator for lists
        of tags. Meaningful once enableSortOrders() was called.
    */
    bool compareSortOrder (const juce::Uuid& a, const juce::Uuid& b) const;

    /** Sorts the tags in place by compareSortOrder(). */
    void sortBySortOrder (std::vector<juce::Uuid>& tags) const;

    /** Gives every tag its sortOrder (by tag type: content type, instrument, genre, format,
        label, then others; then upper-cased name) and its gridSortOrder (the tree in depth-first
        order, siblings by upper-cased name, instrument leaves before branches, the user tags last).
        Does nothing until enableSortOrders() was called. Tells no listener.
    */
    void computeSortOrders();

    /** Sets the hidden flag of the tags below the hidden roots and of the hidden tag. Only sets:
        a flag once set stays until the record is replaced.
    */
    void markHiddenTags();

    //==============================================================================
    /** For a usage event: the names of the tags grouped by getRootName(), one pair per group in
        ascending group order, key "selected_tags_" + lower-case group name, value the upper-cased
        names joined with ",".
    */
    juce::StringPairArray describeTagsForAnalytics (const std::vector<juce::Uuid>& tags) const;

    /** The counted tags that are the genre root or lie below it, highest count first, at most
        limit of them.
    */
    std::vector<juce::Uuid> getTopGenreTagsByCount (const std::map<juce::Uuid, int>& counts, int limit) const;

    /** For each counted tag among selected items: 1 when every item carries it (count equals
        itemCount), 0 when none does, otherwise 2 (some).
    */
    std::map<juce::Uuid, int> getSelectionTagStates (const std::map<juce::Uuid, int>& counts,
                                                     int itemCount) const;

    //==============================================================================
    /** The key table kept in step with the catalogue. */
    const KeyTagTable& getKeyTagTable() const noexcept { return *keyTable; }

    /** Forwarded to the key table: see KeyTagTable. */
    int getKeyOfTags (const std::vector<juce::Uuid>& tags) const;
    int getKeyOfTag (const juce::Uuid& tag) const;
    int getScaleOfTags (const std::vector<juce::Uuid>& tags) const;
    int getScaleOfTag (const juce::Uuid& tag) const;
    juce::Uuid getKeyTag (int key) const;

private:
    //==============================================================================
    void run() override;
    void handleAsyncUpdate() override;

    void loadCache();
    bool parseDownloadedDocument();
    void storeTag (const SvTag& tag);
    void notifyListeners();
    void reportError (const juce::String& message, const juce::Uuid& tag) const;
    static std::unique_ptr<juce::XmlElement> makeCacheElement (const SvTag& tag);

    //==============================================================================
    juce::CriticalSection listenerLock;
    std::vector<Listener*> listeners; // guarded by listenerLock

    bool newDownload = false; // guarded by downloadLock
    juce::CriticalSection downloadLock;
    std::unique_ptr<juce::XmlElement> downloadedDocument; // guarded by downloadLock

    juce::CriticalSection dataLock; // re-entrant; guards the two tables and the flag
    bool sortOrdersEnabled = false;
    std::unordered_map<juce::Uuid, SvTag> tags;
    std::unordered_map<juce::Uuid, juce::Uuid> parents;

    TagManagerApiInterface& api;
    std::unique_ptr<KeyTagTable> keyTable;
    const juce::File cacheFile;
    const ErrorCallback errorCallback;
    const DownloadTiming timing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagManager)
};

} // namespace svsdk
