#include "sv_tag_download.h"

#include <foundation/sv_bounded_xml_reader.h>
#include <juce_data_structures/juce_data_structures.h>

namespace svsdk
{

//==============================================================================
TagDownload::TagDownload (TagManagerApiInterface& tagApi, const juce::File& cache,
                          std::function<void()> onFinished, Timing downloadTiming)
    : juce::Thread ("sv download tags thread"), api (tagApi), cacheFile (cache),
      finishedCallback (std::move (onFinished)), timing (downloadTiming)
{
}

TagDownload::~TagDownload()
{
    stopThread (20000);
}

//==============================================================================
void TagDownload::start()
{
    startThread();
}

bool TagDownload::isDownloading() const
{
    return isThreadRunning();
}

std::unique_ptr<juce::XmlElement> TagDownload::takeDownloadedDocument()
{
    const juce::ScopedLock sl (documentLock);
    return std::move (downloadedDocument);
}

void TagDownload::run()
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
            const juce::ScopedLock sl (documentLock);
            downloadedDocument = std::move (answer);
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

    finished = true;

    // Also after a failure, so that the owner can finish its start with the cached tags.
    if (finishedCallback)
        finishedCallback();
}

std::vector<SvTag> TagDownload::readTagDocument (const juce::XmlElement& document)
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
std::unique_ptr<juce::XmlElement> TagDownload::makeCacheElement (const SvTag& tag)
{
    return tagToTree (tag).createXml();
}

juce::String TagDownload::toCacheText (const SvTag& tag)
{
    return makeCacheElement (tag)->toString();
}

std::vector<SvTag> TagDownload::readCache() const
{
    std::vector<SvTag> records;

    if (cacheFile.getFullPathName().isEmpty())
        return records;

    const auto xml = readBoundedXml (cacheFile);

    if (xml == nullptr)
        return records;

    for (const auto& child : valueTreeFromBoundedXml (*xml))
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

    return records;
}

bool TagDownload::writeCache (const std::vector<SvTag>& records) const
{
    if (cacheFile.getFullPathName().isEmpty())
        return true;

    juce::XmlElement cache ("cache");

    for (auto& record : records)
        cache.addChildElement (makeCacheElement (record).release()); // cache takes ownership

    return cacheFile.replaceWithText (cache.toString(), false, false, "\r\n");
}

juce::StringArray TagDownload::describeCache() const
{
    juce::StringArray lines;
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
    return lines;
}

} // namespace svsdk
