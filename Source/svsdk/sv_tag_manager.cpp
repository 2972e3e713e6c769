#include "sv_tag_manager.h"

#include <set>

namespace svsdk
{

namespace
{
/** A record handed out for a uuid the catalogue cannot answer for. */
SvTag makePlaceholder (const juce::Uuid& uuid, const juce::String& name)
{
    SvTag tag;
    tag.uuid = uuid;
    tag.parentId = SpecialUuids::tagTreeRoot;
    tag.name = name;
    tag.readOnly = true;
    tag.colour = juce::Colours::white;
    return tag;
}
} // namespace

//==============================================================================
TagManager::TagManager (TagManagerApiInterface& tagApi, const juce::File& cache, ErrorCallback onError)
    : TagManager (tagApi, cache, std::move (onError), DownloadTiming())
{
}

TagManager::TagManager (TagManagerApiInterface& tagApi, const juce::File& cache, ErrorCallback onError,
                        DownloadTiming downloadTiming)
    : juce::Thread ("sv download tags thread"), api (tagApi),
      keyTable (std::make_unique<KeyTagTable> (*this)), cacheFile (cache),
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
    const juce::ScopedLock sl (dataLock);
    return !tags.empty();
}

SvTag TagManager::getTag (const juce::Uuid& tag) const
{
    if (tag.isNull())
        return makePlaceholder (tag, "NULL");

    {
        const juce::ScopedLock sl (dataLock);
        const auto found = tags.find (tag);

        if (found != tags.end())
            return found->second;
    }

    // Reported outside the data lock, so the callback may query the catalogue from any thread.
    reportError ("Tag not found", tag);
    return makePlaceholder (tag, "INVALID " + tag.toDashedString().substring (0, 8));
}

void TagManager::storeTag (const SvTag& tag)
{
    const juce::ScopedLock sl (dataLock);
    tags[tag.uuid] = tag;
    parents[tag.uuid] = tag.parentId;
}

void TagManager::addTag (const SvTag& tag, bool notify)
{
    storeTag (tag);

    if (notify)
        triggerAsyncUpdate();
}

void TagManager::updateTag (const SvTag& tag)
{
    const juce::ScopedLock sl (dataLock);
    storeTag (tag);
    notifyListeners();
}

void TagManager::removeTag (const juce::Uuid& tag)
{
    {
        const juce::ScopedLock sl (dataLock);
        tags.erase (tag);
        parents.erase (tag);
    }

    triggerAsyncUpdate();
}

void TagManager::enableSortOrders()
{
    const juce::ScopedLock sl (dataLock);
    sortOrdersEnabled = true;
    computeSortOrders();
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
        const juce::ScopedLock sl (dataLock);

        if (sortOrdersEnabled)
            computeSortOrders();

        markHiddenTags();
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

    const juce::ScopedLock sl (dataLock);
    tags.clear();
    parents.clear();

    for (auto& record : records)
        addTag (record, false);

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

    juce::String text;

    {
        const juce::ScopedLock sl (dataLock);
        juce::XmlElement cache ("cache");

        for (auto& entry : tags)
            cache.addChildElement (makeCacheElement (entry.second).release()); // cache takes ownership

        text = cache.toString();
    }

    if (!cacheFile.replaceWithText (text, false, false, "\r\n"))
        reportError ("Could not save tag cache", juce::Uuid::null());
}

void TagManager::loadCache()
{
    const juce::ScopedLock sl (dataLock);
    tags.clear();
    parents.clear();

    if (cacheFile.getFullPathName().isEmpty())
        return;

    const auto xml = juce::parseXML (cacheFile);

    if (xml == nullptr)
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);

    for (const auto& child : tree)
    {
        SvTag tag;
        tag.uuid = juce::Uuid (child["uuid"].toString());
        tag.parentId = juce::Uuid (child["parentId"].toString());
        tag.name = child["name"].toString();
        tag.readOnly = child["readOnly"];
        tag.colour = juce::Colour ((juce::uint32)child["colour"].toString().getHexValue32());
        tag.sortOrder = child["sortOrder"];
        tag.gridSortOrder = child["gridSortOrder"];
        addTag (tag, true);
    }
}

//==============================================================================
juce::StringArray TagManager::checkConsistency() const
{
    const juce::ScopedLock sl (dataLock);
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

    std::set<juce::String> seenNames;

    for (auto& entry : tags)
    {
        const auto& tag = entry.second;

        if (parents.find (tag.uuid) == parents.end() && tag.uuid != SpecialUuids::tagTreeRoot)
            lines.add ("tag orphan found: " + makeCacheElement (tag)->toString());

        if (!tag.name.containsNonWhitespaceChars())
            lines.add ("tag missing name: " + makeCacheElement (tag)->toString());

        const auto upper = tag.name.toUpperCase();

        if (!seenNames.insert (upper).second)
            lines.add ("warning: duplicate name " + upper);
    }

    return lines;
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
