#pragma once

#include <svsdk/sv_key_tag_table.h>
#include <svsdk/sv_locked_listener_list.h>
#include <svsdk/sv_tag.h>
#include <svsdk/sv_tag_download.h>
#include <svsdk/sv_tag_tree.h>

#include <foundation/sv_startup_class_interface.h>
#include <foundation/sv_tag_manager_api_interface.h>

#include <database/sv_tag_lineage.h>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace svsdk
{

//==============================================================================
/**
    The application's catalogue of tags: every tag the web service knows (instruments, genres,
    labels, content types, formats, keys and the user's own tags) with its parent, name, colour and
    two computed sort positions.

    It fills itself at once from its cache file, then downloads the current tag list on a thread of
    its own and replaces its content with it. After each change it marks hidden tags, rebuilds its
    key table, recomputes the sort positions (once enableSortOrders() was called), tells its
    listeners on the message thread and writes the cache back.

    It is the library database's TagLineage: the database counts, summarises and sorts items by
    tags through that interface, without seeing this layer.

    It is made of three parts: the records and every question about them live in its TagTree,
    which any thread may read (see there for its lock); the cache file and the download are its
    TagDownload's; the key table is its KeyTagTable. The catalogue itself runs the update that
    follows each change and tells the listeners. Create and destroy it on the message thread.
*/
class TagManager : public juce::AsyncUpdater, public StartupClassInterface, public TagLineage
{
public:
    /** Receives (message text, tag uuid); the uuid is null when the message is about no tag.
        Called on whichever thread met the problem, possibly holding the tree's lock: it must not
        wait for another thread that queries the catalogue.
    */
    using ErrorCallback = std::function<void (const juce::String& message, const juce::Uuid& tag)>;

    /** How long the download thread waits. The defaults are the product's; tests shorten them. */
    using DownloadTiming = TagDownload::Timing;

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

    /** True while the download thread runs: from construction until it has kept the service's tag
        list or given up. What it kept reaches the catalogue with the update it then posts, on the
        message thread.
    */
    bool isDownloading() const;

    //==============================================================================
    /** Told after the catalogue's content changed. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The tags were replaced or edited. Message thread, except that updateTag() calls it on
            the caller's thread while holding the tree's lock.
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
    /** True once the catalogue holds at least one tag, or once the download is over and the
        update that follows it has run, whatever it brought: a service that answers an empty tag
        list, or none at all, leaves a catalogue that is ready without tags (with no cache either)
        rather than one that whoever waits for it waits for for ever.
    */
    bool isReady() const override;

    /** True while the catalogue holds at least one tag. */
    bool hasTags() const;

    /** A copy of the tag's record: see TagTree::getTag(). A uuid the catalogue lacks calls the
        error callback with "Tag not found" and the uuid, also when one of the tree questions
        below reads the name of such a tag.
    */
    SvTag getTag (const juce::Uuid& tag) const;

    /** Stores the record, replacing every field of an existing one with the same uuid (the hidden
        flag and sort positions included). With notify, the usual asynchronous update follows
        (listeners, cache).
    */
    void addTag (const SvTag& tag, bool notify);

    /** Stores the record like addTag(), then calls every listener at once, on this thread and
        still holding the tree's lock; no asynchronous update follows (sort positions, hidden flags
        and the cache are not refreshed). For undoable edits of one tag.
    */
    void updateTag (const SvTag& tag);

    /** Removes the tag (absent ones are ignored) and posts the asynchronous update. Its children
        are not removed and keep their link to it.
    */
    void removeTag (const juce::Uuid& tag);

    /** From now on every update recomputes the sort positions; computes them at once. */
    void enableSortOrders();

    /** Computes the sort positions now (see TagTree::computeSortOrders()), but only once
        enableSortOrders() was called. Tells no listener.
    */
    void computeSortOrders();

    /** Writes the catalogue to the cache file (nothing when the path is empty); a failure calls
        the error callback with "Could not save tag cache". Updates call it themselves.
    */
    void saveCache() const;

    /** Report lines for the library validator: whether the cache file exists and how old it is,
        then those of TagTree::checkConsistency(), each tag given in its cache form. Repairs
        nothing.
    */
    juce::StringArray checkConsistency() const;

    /** The tags of a downloaded tag document, in document order: each child element named "tag"
        with a uuid, name, colour (hexadecimal RGB, always opaque), read_only ("true") and
        parent/uuid (no "parent" element: the top root). Elements without a usable uuid or with
        an empty name are left out.
    */
    static std::vector<SvTag> readTagDocument (const juce::XmlElement& document);

    //==============================================================================
    /** The tag and its ancestors up to its top-level tag: see TagTree::getParentChain(). */
    std::vector<juce::Uuid> getParentChain (const juce::Uuid& tag) const override;

    /** The tag-type root above a tag: see TagTree::getRootTag(). */
    juce::Uuid getRootTag (const juce::Uuid& tag) const;

    /** The display name of getRootTag(): see TagTree::getRootName(). */
    juce::String getRootName (const juce::Uuid& tag) const;

    /** True when the tag is the ancestor or lies below it: see TagTree::isTagOrDescendantOf(). */
    bool isTagOrDescendantOf (const juce::Uuid& tag, const juce::Uuid& ancestor) const override;

    /** True when the tag or an ancestor has the name: see TagTree::isTagOrAncestorNamed(). */
    bool isTagOrAncestorNamed (const juce::Uuid& tag, const juce::String& name) const;

    /** The tags whose parent is the given tag: see TagTree::getChildTags(). */
    std::vector<juce::Uuid> getChildTags (const juce::Uuid& parent) const;

    /** The tags below a tag, level by level: see TagTree::getDescendantTags(). */
    std::vector<juce::Uuid> getDescendantTags (const juce::Uuid& tag, int depth) const;

    /** True when some tag names this one as its parent. */
    bool hasChildTags (const juce::Uuid& tag) const;

    /** The tags with all their ancestors: see TagTree::getTagsWithAncestors(). */
    std::vector<juce::Uuid> getTagsWithAncestors (const std::vector<juce::Uuid>& tags) const;

    /** True when the catalogue holds the tag. Reports nothing. */
    bool containsTag (const juce::Uuid& tag) const override;

    /** Every tag, in catalogue order (unsorted, stable while the catalogue does not change). */
    std::vector<juce::Uuid> getAllTags() const;

    //==============================================================================
    /** The first tag named exactly so, else the missing-tag marker: see TagTree::findTagByName(). */
    juce::Uuid findTagByName (const juce::String& name) const override;

    /** The first tag below a parent named exactly so, else null: see TagTree::findTagByNameUnder(). */
    juce::Uuid findTagByNameUnder (const juce::Uuid& parent, const juce::String& name) const;

    /** The first tag below the root named so ignoring case, else null: see
        TagTree::findDescendantByName().
    */
    juce::Uuid findDescendantByName (const juce::String& name, const juce::Uuid& root) const;

    /** The tags a typed text names: see TagTree::findTags(). */
    std::vector<juce::Uuid> findTags (const juce::String& text) const;

    /** False when a tag other than ignoredTag is named exactly so. */
    bool isTagNameUnused (const juce::String& name, const juce::Uuid& ignoredTag) const;

    /** False when a tag other than ignoredTag has this name in any case ("Drums", "drums"). */
    bool isTagNameUnusedIgnoringCase (const juce::String& name, const juce::Uuid& ignoredTag) const;

    //==============================================================================
    /** A comparator by sortOrder for lists of tags: see TagTree::compareSortOrder(). Meaningful once
        enableSortOrders() was called.
    */
    bool compareSortOrder (const juce::Uuid& a, const juce::Uuid& b) const;

    /** The tag's sortOrder (see SvTag), without reporting a tag the catalogue lacks: that one
        answers 0, as does every tag until the positions were computed.
    */
    int getTagSortOrder (const juce::Uuid& tag) const override;

    /** Sorts the tags in place by sortOrder, as compareSortOrder() orders them; tags the
        catalogue does not hold go after the known ones, keeping their order.
    */
    void sortBySortOrder (std::vector<juce::Uuid>& tags) const;

    /** Sets the hidden flags: see TagTree::markHiddenTags(). Updates call it themselves. */
    void markHiddenTags();

    //==============================================================================
    /** The tags' names grouped by root, for a usage event: see TagTree::describeTagsForAnalytics(). */
    juce::StringPairArray describeTagsForAnalytics (const std::vector<juce::Uuid>& tags) const;

    /** The most counted genre tags: see TagTree::getTopGenreTagsByCount(). */
    std::vector<juce::Uuid> getTopGenreTagsByCount (const std::map<juce::Uuid, int>& counts, int limit) const;

    /** All, none or some per counted tag: see TagTree::getSelectionTagStates(). */
    std::map<juce::Uuid, int> getSelectionTagStates (const std::map<juce::Uuid, int>& counts,
                                                     int itemCount) const;

    //==============================================================================
    /** The key table kept in step with the catalogue. */
    const KeyTagTable& getKeyTagTable() const noexcept { return *keyTable; }

    /** Forwarded to the key table: see KeyTagTable. */
    int getKeyOfTags (const std::vector<juce::Uuid>& tags) const override;
    int getKeyOfTag (const juce::Uuid& tag) const;
    int getScaleOfTags (const std::vector<juce::Uuid>& tags) const;
    int getScaleOfTag (const juce::Uuid& tag) const;
    juce::Uuid getKeyTag (int key) const;

private:
    //==============================================================================
    void handleAsyncUpdate() override;

    void loadCache();
    void replaceWithDownloadedTags (const juce::XmlElement& document);
    void notifyListeners();
    void reportError (const juce::String& message, const juce::Uuid& tag) const;

    //==============================================================================
    const ErrorCallback errorCallback;

    LockedListenerList<Listener> listeners;

    bool sortOrdersEnabled = false; // guarded by the tree's lock
    std::unique_ptr<TagTree> tree;
    std::unique_ptr<KeyTagTable> keyTable;
    std::unique_ptr<TagDownload> download;
    std::atomic<bool> downloadSettled{false}; // set by the update that follows the download

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagManager)
};

} // namespace svsdk
