#include "sv_tag_manager.h"

namespace svsdk
{

//==============================================================================
TagManager::TagManager (TagManagerApiInterface& tagApi, const juce::File& cache, ErrorCallback onError)
    : TagManager (tagApi, cache, std::move (onError), DownloadTiming())
{
}

TagManager::TagManager (TagManagerApiInterface& tagApi, const juce::File& cache, ErrorCallback onError,
                        DownloadTiming downloadTiming)
    : juce::Thread ("sv download tags thread"),
      tree (
          std::make_unique<TagTree> ([this] (const juce::Uuid& tag) { reportError ("Tag not found", tag); })),
      api (tagApi), keyTable (std::make_unique<KeyTagTable> (*tree)), cacheFile (cache),
      errorCallback (std::move (onError)), timing (downloadTiming)
{
    keyTable->rebuild();
    loadCache();
    startThread();
}

TagManager::~TagManager()
{
    // The thread may still be inside the service client; it must be gone before the tables are.
    stopThread (20000);
    cancelPendingUpdate();
}

//==============================================================================
void TagManager::addListener (Listener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (listenerLock);

    if (std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void TagManager::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void TagManager::notifyListeners()
{
    std::vector<Listener*> snapshot;

    {
        const juce::ScopedLock sl (listenerLock);
        snapshot = listeners;
    }

    // The listener lock is not held during the calls, so a listener may add or remove listeners;
    // one removed by an earlier call is skipped.
    for (auto i = snapshot.rbegin(); i != snapshot.rend(); ++i)
    {
        {
            const juce::ScopedLock sl (listenerLock);

            if (std::find (listeners.begin(), listeners.end(), *i) == listeners.end())
                continue;
        }

        (*i)->tagsChanged();
    }
}

void TagManager::reportError (const juce::String& message, const juce::Uuid& tag) const
{
    if (errorCallback)
        errorCallback (message, tag);
}

//==============================================================================
bool TagManager::isReady() const
{
    return !tree->isEmpty();
}

void TagManager::addTag (const SvTag& tag, bool notify)
{
    tree->storeTag (tag);

    if (notify)
        triggerAsyncUpdate();
}

void TagManager::updateTag (const SvTag& tag)
{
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
    const juce::ScopedLock sl (tree->getLock());
    sortOrdersEnabled = true;
    tree->computeSortOrders();
}

void TagManager::computeSortOrders()
{
    const juce::ScopedLock sl (tree->getLock());

    if (sortOrdersEnabled)
        tree->computeSortOrders();
}

//==============================================================================
void TagManager::run()
{
    while (!api.isTagServiceReady() && !threadShouldExit())
        wait (timing.servicePollMs);

    // The attempts run even after an exit request ended the wait: a shutdown that comes before
    // the service was ready then costs one request at most.
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        std::unique_ptr<juce::XmlElement> answer;
        const auto status = api.downloadTags (answer);

        if (answer != nullptr && status == 0)
        {
            const juce::ScopedLock sl (downloadLock);
            downloadedDocument = std::move (answer);
            newDownload = true;
            break;
        }

        answer.reset();

        if (status == 2)
            break;

        // The exit request's wake-up may have been used up by the wait for the service already,
        // so a thread that was asked to exit must not start a wait at all.
        if (!threadShouldExit())
            wait (attempt * timing.retryWaitStepMs);

        if (threadShouldExit())
            break;
    }

    // Also after a failure, so that the cached tags get their hidden flags, keys and listeners.
    triggerAsyncUpdate();
}

void TagManager::handleAsyncUpdate()
{
    {
        const juce::ScopedLock sl (downloadLock);

        if (newDownload)
        {
            parseDownloadedDocument();
            newDownload = false;
        }
    }

    {
        const juce::ScopedLock sl (tree->getLock());
        computeSortOrders();
        tree->markHiddenTags();
    }

    keyTable->rebuild();
    notifyListeners();
    saveCache();
}

bool TagManager::parseDownloadedDocument()
{
    if (downloadedDocument == nullptr)
        return false;

    auto records = readTagDocument (*downloadedDocument);

    // An answer without tags (an error page that parsed as XML, an empty list) must not wipe the
    // tags the user already has: they stay until a download brings real ones.
    if (records.empty())
    {
        reportError ("Downloaded tag list holds no tags", juce::Uuid::null());
        return false;
    }

    tree->replaceTags (records);

    if (records.size() > 10)
        saveCache();

    return true;
}

std::vector<SvTag> TagManager::readTagDocument (const juce::XmlElement& document)
{
    std::vector<SvTag> records;

    for (auto* element : document.getChildWithTagNameIterator ("tag"))
    {
        const auto uuidText = element->getChildElementAllSubText ("uuid", {});
        const juce::Uuid uuid (uuidText);
        const auto name = element->getChildElementAllSubText ("name", {});

        if (uuidText.isEmpty() || uuid.isNull() || name.isEmpty())
            continue;

        SvTag tag;
        tag.uuid = uuid;
        tag.name = name;

        // The service sends RGB; the chip is always drawn opaque.
        const auto rgb =
            (juce::uint32)element->getChildElementAllSubText ("colour", "FFFFFF").getHexValue32();
        tag.colour = juce::Colour (0xff000000u | (rgb & 0x00ffffffu));

        tag.readOnly = element->getChildElementAllSubText ("read_only", {}) == "true";

        if (auto* parent = element->getChildByName ("parent"))
            tag.parentId = juce::Uuid (parent->getChildElementAllSubText ("uuid", {}));
        else
            tag.parentId = SpecialUuids::tagTreeRoot;

        records.push_back (tag);
    }

    return records;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> TagManager::makeCacheElement (const SvTag& tag)
{
    juce::ValueTree tree ("SvTag");
    tree.setProperty ("uuid", tag.uuid.toDashedString(), nullptr);
    tree.setProperty ("parentId", tag.parentId.toDashedString(), nullptr);
    tree.setProperty ("name", tag.name, nullptr);
    tree.setProperty ("readOnly", tag.readOnly, nullptr);
    tree.setProperty ("colour", juce::String::toHexString (tag.colour.getARGB()), nullptr);
    tree.setProperty ("sortOrder", tag.sortOrder, nullptr);
    tree.setProperty ("gridSortOrder", tag.gridSortOrder, nullptr);
    return tree.createXml();
}

void TagManager::saveCache() const
{
    if (cacheFile.getFullPathName().isEmpty())
        return;

    juce::XmlElement cache ("cache");

    for (auto& record : tree->getAllRecords())
        cache.addChildElement (makeCacheElement (record).release()); // cache takes ownership

    const auto text = cache.toString();

    if (!cacheFile.replaceWithText (text, false, false, "\r\n"))
        reportError ("Could not save tag cache", juce::Uuid::null());
}

void TagManager::loadCache()
{
    if (cacheFile.getFullPathName().isEmpty())
        return;

    const auto xml = juce::parseXML (cacheFile);

    if (xml == nullptr)
        return;

    const auto cache = juce::ValueTree::fromXml (*xml);
    std::vector<SvTag> records;

    for (const auto& child : cache)
    {
        SvTag tag;
        tag.uuid = juce::Uuid (child["uuid"].toString());
        tag.parentId = juce::Uuid (child["parentId"].toString());
        tag.name = child["name"].toString();
        tag.readOnly = child["readOnly"];
        tag.colour = juce::Colour ((juce::uint32)child["colour"].toString().getHexValue32());
        tag.sortOrder = child["sortOrder"];
        tag.gridSortOrder = child["gridSortOrder"];
        records.push_back (tag);
    }

    tree->replaceTags (records);

    if (!records.empty())
        triggerAsyncUpdate();
}

//==============================================================================
juce::StringArray TagManager::checkConsistency() const
{
    juce::StringArray lines;
    lines.add ("checking tags");

    const auto hasCache = cacheFile.getFullPathName().isNotEmpty() && cacheFile.existsAsFile();

    if (!hasCache)
        lines.add ("cache file missing");

    // Without a readable file its age reads as 0 rather than as the time since 1970.
    juce::int64 ageSeconds = 0;

    if (hasCache)
    {
        const auto modified = cacheFile.getLastModificationTime().toMilliseconds();

        if (modified > 0)
            ageSeconds = (juce::Time::currentTimeMillis() - modified) / 1000;
    }

    lines.add ("cache age: " + juce::RelativeTime::seconds ((double)ageSeconds).getDescription ("0"));

    lines.addArray (
        tree->checkConsistency ([] (const SvTag& tag) { return makeCacheElement (tag)->toString(); }));
    return lines;
}

//==============================================================================
SvTag TagManager::getTag (const juce::Uuid& tag) const
{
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

std::vector<juce::Uuid> TagManager::findTags (const juce::String& text) const
{
    return tree->findTags (text);
}

bool TagManager::isTagNameUnused (const juce::String& name, const juce::Uuid& ignoredTag) const
{
    return tree->isTagNameUnused (name, ignoredTag);
}

bool TagManager::compareSortOrder (const juce::Uuid& a, const juce::Uuid& b) const
{
    return tree->compareSortOrder (a, b);
}

void TagManager::sortBySortOrder (std::vector<juce::Uuid>& list) const
{
    tree->sortBySortOrder (list);
}

void TagManager::markHiddenTags()
{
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
