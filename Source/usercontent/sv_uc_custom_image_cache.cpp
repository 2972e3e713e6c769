#include "sv_uc_custom_image_cache.h"

#include <database/cloud_item.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/sv_log_event.h>

CustomImageCache::CustomImageCache (LocalSampleDatabase& databaseToUse, std::function<juce::File()> defaultImageToUse)
    : database (databaseToUse), defaultImage (std::move (defaultImageToUse))
{
}

void CustomImageCache::setCustomImage (const juce::Uuid& folder, const juce::File& file)
{
    const juce::ScopedLock sl (lock);
    images.emplace (folder, file); // keeps an entry already there
}

void CustomImageCache::clear()
{
    const juce::ScopedLock sl (lock);
    images.clear();
}

bool CustomImageCache::findStored (const juce::Uuid& folder, juce::File& result) const
{
    const juce::ScopedLock sl (lock);
    const auto found = images.find (folder);

    if (found == images.end())
        return false;

    result = found->second;
    return true;
}

void CustomImageCache::postDataQualityWarning (const CloudItem& item)
{
    SV_LOG_EVENT ({}, Criticality::warning, "data quality issue with item or one of it's children")
        .withUuid (item.getUuid())
        .withAdditionalData (item.getName())
        .post();
}

juce::File CustomImageCache::getCustomImage (const CloudItem& item)
{
    if (item.isValid() && item.isDirectory())
    {
        juce::File stored;

        if (findStored (item.getUuid(), stored))
            return stored;

        return searchFolder (item);
    }

    // A file (or an item without a record) shows its folder's cover; its own uuid is never a key.
    const auto parent = item.isNull() ? CloudItem() : CloudItem::forUuid (database, item.getParentUuid());

    if (parent.isValid() && parent.isDirectory())
        return getCustomImage (parent);

    postDataQualityWarning (item);
    return {};
}

juce::File CustomImageCache::searchFolder (const CloudItem& folderItem)
{
    const auto uuid = folderItem.getUuid();
    const auto folder = folderItem.getFile();

    const auto storeAndAnswer = [this, &uuid] (const juce::File& file)
    {
        setCustomImage (uuid, file);
        juce::File stored;
        return findStored (uuid, stored) ? stored : file;
    };

    if (folder != juce::File())
    {
        for (const auto* name : {"sonivault.png", "sonivault.jpg"})
        {
            const auto candidate = folder.getChildFile (name);

            if (candidate.existsAsFile())
                return storeAndAnswer (candidate);
        }

        // In the order the file system lists them: the user picks the cover by naming one of the
        // two fixed names, so any other picture is as good as the next.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.jpg;*.png",
                                                                juce::File::findFiles))
            return storeAndAnswer (entry.getFile());
    }

    const auto parentUuid = folderItem.getParentUuid();

    if (parentUuid.isNull())
    {
        postDataQualityWarning (folderItem);
        return {};
    }

    if (parentUuid == SpecialUuids::rootItem)
    {
        // A root without a picture: the default, stored even when it names nothing.
        return storeAndAnswer (defaultImage != nullptr ? defaultImage() : juce::File());
    }

    const auto answer = getCustomImage (CloudItem::forUuid (database, parentUuid));

    // Only a real picture found above is remembered for this folder too.
    if (answer != juce::File() && answer.exists())
        setCustomImage (uuid, answer);

    return answer;
}
