/*
 * Holds the application's tags by joining a tree of records, a key table built from it, and a
 * background download with its cache file. Construction fills the tree from the cache, then starts
 * the download thread. The cache load, the download and edits that ask for it post an asynchronous
 * update, and handleAsyncUpdate() takes over a waiting document, refreshes what is derived from
 * the tree, tells the listeners and saves. updateTag() bypasses that path and calls the listeners
 * directly. The tree's lock also guards sortOrdersEnabled, and queries are passed on to the tree
 * or the key table.
 */
#include "sv_tag_manager.h"

namespace svsdk
{

//==============================================================================
TagManager::TagManager (TagManagerApiInterface& tagApi, const juce::File& cache, ErrorCallback onError)
    : TagManager (tagApi, cache, std::move (onError), DownloadTiming())
{
}

// The initialisers run in the order the members are declared: the tree's callback needs
// errorCallback, the key table is given the tree, and the download follows both. Reordering the
// declarations in the class would break this.
TagManager::TagManager (TagManagerApiInterface& tagApi, const juce::File& cache, ErrorCallback onError,
                        DownloadTiming downloadTiming)
    : errorCallback (std::move (onError)),
      tree (
          std::make_unique<TagTree> ([this] (const juce::Uuid& tag) { reportError ("Tag not found", tag); })),
      keyTable (std::make_unique<KeyTagTable> (*tree)),
      download (std::make_unique<TagDownload> (
          tagApi, cache, [this] { triggerAsyncUpdate(); }, downloadTiming))
{
    // Runs while the tree is still empty. Cached tags reach the key table with the update that
    // loadCache() posts.
    keyTable->rebuild();
    loadCache();
    // Started last, so that the thread cannot post an update before the tree, the key table and
    // the cached tags are in place.
    download->start();
}

TagManager::~TagManager()
{
    // The thread may still be inside the service client, and it posts an update on its way out:
    // it must be gone before the tables are and before pending updates are cancelled.
    download.reset();
    // An update still pending here would run handleAsyncUpdate(), which uses the download that has
    // just been released.
    cancelPendingUpdate();
}

bool TagManager::isDownloading() const
{
    return download->isDownloading();
}

//==============================================================================
void TagManager::addListener (Listener* listener)
{
    listeners.add (listener);
}

void TagManager::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

// Reached in two ways: from handleAsyncUpdate() on the message thread with the tree's lock
// released, and from updateTag() on its caller's thread with the lock held.
void TagManager::notifyListeners()
{
    // A listener may add or remove listeners from its call; one removed earlier is skipped.
    listeners.callLastToFirst ([] (Listener& l) { l.tagsChanged(); });
}

void TagManager::reportError (const juce::String& message, const juce::Uuid& tag) const
{
    // Calling an empty std::function throws, and the callback is optional. It is const after
    // construction, so threads can read it without a lock.
    if (errorCallback)
        errorCallback (message, tag);
}

//==============================================================================
bool TagManager::isReady() const
{
    // With cached tags this is true straight after construction. With no cache and a download that
    // brings nothing, the tree stays empty and only the flag, set in handleAsyncUpdate(), turns
    // the answer to true.
    return downloadSettled.load() || !tree->isEmpty();
}

bool TagManager::hasTags() const
{
    return !tree->isEmpty();
}

void TagManager::addTag (const SvTag& tag, bool notify)
{
    tree->storeTag (tag);

    // Without notify the record is stored, but sort positions, hidden flags, key table and cache
    // file wait for the next update, whoever posts it. A caller adding many tags can therefore ask
    // for one update at the end.
    if (notify)
        triggerAsyncUpdate();
}

void TagManager::updateTag (const SvTag& tag)
{
    // Held across the store and the calls, so that no other thread changes the tree before the
    // listeners have seen this edit. The lock is re-entrant, so a listener can query the catalogue
    // from its callback on this thread.
    const juce::ScopedLock sl (tree->getLock());
    tree->storeTag (tag);
    notifyListeners();
}

void TagManager::removeTag (const juce::Uuid& tag)
{
    tree->removeTag (tag);
    triggerAsyncUpdate();
}

void TagManager::enableSortOrders()
{
    // The flag and the first computation share one hold of the lock, so an update on another
    // thread sees both or neither.
    const juce::ScopedLock sl (tree->getLock());
    sortOrdersEnabled = true;
    tree->computeSortOrders();
}

void TagManager::computeSortOrders()
{
    // handleAsyncUpdate() already holds this lock when it calls here, which works because
    // juce::CriticalSection lets its owner enter again.
    const juce::ScopedLock sl (tree->getLock());

    if (sortOrdersEnabled)
        tree->computeSortOrders();
}

//==============================================================================
void TagManager::handleAsyncUpdate()
{
    // Asked before the document is taken: once the thread has finished, its document (if any)
    // is already there to take.
    const auto downloadOver = download->hasFinished();

    // If the thread finishes between the question above and this call, its document is taken now
    // while downloadOver is still false. The update the thread posts on finishing then finds no
    // document and sets the flag.
    if (const auto document = download->takeDownloadedDocument())
        replaceWithDownloadedTags (*document);

    {
        // One hold for both steps, so that other threads do not read new sort positions beside old
        // hidden flags.
        const juce::ScopedLock sl (tree->getLock());
        computeSortOrders();
        tree->markHiddenTags();
    }

    // Must come after the replacement above, or the table would be built from the tags that were
    // just dropped.
    keyTable->rebuild();

    // Before the listeners hear of it, so that one that asks finds the catalogue ready.
    if (downloadOver)
        downloadSettled = true;

    notifyListeners();
    // Saved after the listeners have run, so a tag that one of them stores from its callback is
    // already in this file.
    saveCache();
}

void TagManager::replaceWithDownloadedTags (const juce::XmlElement& document)
{
    const auto records = TagDownload::readTagDocument (document);

    // An answer without tags (an error page that parsed as XML, an empty list) must not wipe the
    // tags the user already has: they stay until a download brings real ones.
    if (records.empty())
    {
        reportError ("Downloaded tag list holds no tags", juce::Uuid::null());
        return;
    }

    tree->replaceTags (records);

    // A list of 11 or more tags is saved here, before sort positions and hidden flags are
    // refreshed, and again at the end of the update. One of 10 or fewer is saved only at the end.
    if (records.size() > 10)
        saveCache();
}

std::vector<SvTag> TagManager::readTagDocument (const juce::XmlElement& document)
{
    // The same reader serves the downloads, so a caller gets exactly the records an update would
    // store.
    return TagDownload::readTagDocument (document);
}

//==============================================================================
void TagManager::loadCache()
{
    const auto records = download->readCache();
    // An empty result also goes to the tree, but posts no update: there is nothing to derive or
    // announce, and the download will post its own.
    tree->replaceTags (records);

    if (!records.empty())
        triggerAsyncUpdate();
}

void TagManager::saveCache() const
{
    if (!download->writeCache (tree->getAllRecords()))
        reportError ("Could not save tag cache", juce::Uuid::null());
}

//==============================================================================
juce::StringArray TagManager::checkConsistency() const
{
    juce::StringArray lines;
    lines.add ("checking tags");
    lines.addArray (download->describeCache());
    // The formatting function is handed in, so the tree can print a tag in its cache form without
    // knowing the download part.
    lines.addArray (tree->checkConsistency (TagDownload::toCacheText));
    return lines;
}

//==============================================================================
SvTag TagManager::getTag (const juce::Uuid& tag) const
{
    // This and the queries below are answered from the tree at the time of the call. An update may
    // fall between two calls, so answers that must agree need one hold of the lock, as in
    // getTagSortOrder().
    return tree->getTag (tag);
}

std::vector<juce::Uuid> TagManager::getParentChain (const juce::Uuid& tag) const
{
    return tree->getParentChain (tag);
}

juce::Uuid TagManager::getRootTag (const juce::Uuid& tag) const
{
    return tree->getRootTag (tag);
}

juce::String TagManager::getRootName (const juce::Uuid& tag) const
{
    return tree->getRootName (tag);
}

bool TagManager::isTagOrDescendantOf (const juce::Uuid& tag, const juce::Uuid& ancestor) const
{
    return tree->isTagOrDescendantOf (tag, ancestor);
}

bool TagManager::isTagOrAncestorNamed (const juce::Uuid& tag, const juce::String& name) const
{
    return tree->isTagOrAncestorNamed (tag, name);
}

std::vector<juce::Uuid> TagManager::getChildTags (const juce::Uuid& parent) const
{
    return tree->getChildTags (parent);
}

std::vector<juce::Uuid> TagManager::getDescendantTags (const juce::Uuid& tag, int depth) const
{
    return tree->getDescendantTags (tag, depth);
}

bool TagManager::hasChildTags (const juce::Uuid& tag) const
{
    return tree->hasChildTags (tag);
}

std::vector<juce::Uuid> TagManager::getTagsWithAncestors (const std::vector<juce::Uuid>& list) const
{
    return tree->getTagsWithAncestors (list);
}

bool TagManager::containsTag (const juce::Uuid& tag) const
{
    return tree->containsTag (tag);
}

std::vector<juce::Uuid> TagManager::getAllTags() const
{
    return tree->getAllTags();
}

juce::Uuid TagManager::findTagByName (const juce::String& name) const
{
    return tree->findTagByName (name);
}

juce::Uuid TagManager::findTagByNameUnder (const juce::Uuid& parent, const juce::String& name) const
{
    return tree->findTagByNameUnder (parent, name);
}

juce::Uuid TagManager::findDescendantByName (const juce::String& name, const juce::Uuid& root) const
{
    return tree->findDescendantByName (name, root);
}

std::vector<juce::Uuid> TagManager::findTags (const juce::String& text) const
{
    return tree->findTags (text);
}

bool TagManager::isTagNameUnused (const juce::String& name, const juce::Uuid& ignoredTag) const
{
    return tree->isTagNameUnused (name, ignoredTag);
}

bool TagManager::isTagNameUnusedIgnoringCase (const juce::String& name, const juce::Uuid& ignoredTag) const
{
    return tree->isTagNameUnusedIgnoringCase (name, ignoredTag);
}

bool TagManager::compareSortOrder (const juce::Uuid& a, const juce::Uuid& b) const
{
    return tree->compareSortOrder (a, b);
}

int TagManager::getTagSortOrder (const juce::Uuid& tag) const
{
    // Asked and read under one hold of the lock, so that a tag removed in between cannot reach
    // getTag() and be reported as missing.
    const juce::ScopedLock sl (tree->getLock());
    return tree->containsTag (tag) ? tree->getTag (tag).sortOrder : 0;
}

void TagManager::sortBySortOrder (std::vector<juce::Uuid>& list) const
{
    tree->sortBySortOrder (list);
}

void TagManager::markHiddenTags()
{
    // Changes the flags only: no update is posted and no listener is told.
    tree->markHiddenTags();
}

juce::StringPairArray TagManager::describeTagsForAnalytics (const std::vector<juce::Uuid>& list) const
{
    return tree->describeTagsForAnalytics (list);
}

std::vector<juce::Uuid> TagManager::getTopGenreTagsByCount (const std::map<juce::Uuid, int>& counts,
                                                            int limit) const
{
    return tree->getTopGenreTagsByCount (counts, limit);
}

std::map<juce::Uuid, int> TagManager::getSelectionTagStates (const std::map<juce::Uuid, int>& counts,
                                                             int itemCount) const
{
    return tree->getSelectionTagStates (counts, itemCount);
}

//==============================================================================
int TagManager::getKeyOfTags (const std::vector<juce::Uuid>& list) const
{
    // The key table is rebuilt in the constructor and in handleAsyncUpdate(), not by addTag(),
    // updateTag() or removeTag() themselves.
    return keyTable->getKeyOfTags (list);
}
int TagManager::getKeyOfTag (const juce::Uuid& tag) const
{
    return keyTable->getKeyOfTag (tag);
}
int TagManager::getScaleOfTags (const std::vector<juce::Uuid>& list) const
{
    return keyTable->getScaleOfTags (list);
}
int TagManager::getScaleOfTag (const juce::Uuid& tag) const
{
    return keyTable->getScaleOfTag (tag);
}
juce::Uuid TagManager::getKeyTag (int key) const
{
    return keyTable->getKeyTag (key);
}

} // namespace svsdk
