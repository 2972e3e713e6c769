#include "sv_archived_item_data.h"

#include "cloud_item.h"
#include "local_sample_database.h"
#include "sv_audio_attribute_table.h"
#include "sv_database_ids.h"
#include "sv_fast_attributes.h"

#include <foundation/z_scoped_log_timer.h>

namespace
{
const char* const noHashText = "NULL HASH";

/** The kind of a record made from an item, as the analysis's own records are. */
constexpr int itemRecordKind = 2;

/** The attribute table's names of the fast audio values. */
bool isAudioAttributeKey (const juce::String& key)
{
    return key.startsWith ("audio_");
}

/** Keys that describe the item's place or the machine it was added on, never its sound. */
bool isNeverApplied (const juce::String& key)
{
    static const juce::StringArray keys{
        DatabaseIds::localUserContentRoot.toString(), DatabaseIds::fingerprint.toString(),
        DatabaseIds::addedMachineName.toString(), DatabaseIds::addedTimestamp.toString(),
        DatabaseIds::addedMachineId.toString()};
    return keys.contains (key); // names are case-sensitive
}
} // namespace

//==============================================================================
ArchivedItemData::ArchivedItemData (juce::String hashToUse, int kindToUse, std::set<juce::Uuid> tagsToUse,
                                    std::map<juce::String, juce::var> attributesToUse)
    : hash (std::move (hashToUse)), kind (kindToUse), tags (std::move (tagsToUse)),
      attributes (std::move (attributesToUse))
{
}

const ArchivedItemData& ArchivedItemData::getEmptyRecord()
{
    static const ArchivedItemData empty (noHashText, 1, {}, {});
    return empty;
}

ArchivedItemData ArchivedItemData::fromItem (const CloudItem& item)
{
    const auto hash = item.getHash();

    if (hash.isEmpty() || hash == noHashText)
        return getEmptyRecord();

    auto attributes = item.getAttributes();
    attributes.erase (DatabaseIds::localUserContentRoot.toString());
    attributes.erase (DatabaseIds::fingerprint.toString());

    // An item never analysed reads its audio values as the absent marker: archiving those would
    // later overwrite real measurements of the file with "nothing known".
    if (FastAttributes::isAbsent (item.getFastAttributes()))
        for (auto it = attributes.begin(); it != attributes.end();)
            it = isAudioAttributeKey (it->first) ? attributes.erase (it) : std::next (it);

    if (const auto bpm = item.getAttributeDouble (DatabaseIds::bpm); bpm != 0.0)
        attributes[DatabaseIds::bpm.toString()] = bpm;

    const auto tagList = item.getTagUuids();
    return ArchivedItemData (hash, itemRecordKind, std::set<juce::Uuid> (tagList.begin(), tagList.end()),
                             std::move (attributes));
}

bool ArchivedItemData::isEmpty() const
{
    const auto& empty = getEmptyRecord();
    return hash == empty.hash && kind == empty.kind && tags == empty.tags && attributes == empty.attributes;
}

void ArchivedItemData::mergeFrom (const ArchivedItemData& other)
{
    tags.insert (other.tags.begin(), other.tags.end());

    const auto bpmKey = DatabaseIds::bpm.toString();

    for (const auto& [key, value] : other.attributes)
    {
        if (key == bpmKey && (double)value != 0.0)
            attributes[key] = value;
        else
            attributes.emplace (key, value); // keeps a value already present
    }
}

//==============================================================================
void applyArchiveDataToCloudItem (const CloudItem& item, const ArchivedItemData& data)
{
    auto* database = item.getDatabase();

    if (database == nullptr || !item.isValid() || data.isEmpty())
        return;

    const ScopedLogTimer timer ("applyArchiveDataToCloudItem txn", 10000);
    const ScopedTransaction transaction (database->getDb());

    auto audioValues = item.getFastAttributes();
    bool audioValuesChanged = false;

    for (const auto& [key, value] : data.attributes)
    {
        if (key.isEmpty() || isNeverApplied (key))
            continue;

        if (isAudioAttributeKey (key))
        {
            const auto id = findAudioAttributeId (juce::Identifier (key));

            if (id < 0)
                continue;

            // A row that did not exist reads as the absent marker in its first value; once
            // anything is written the row exists, and what the data does not give is unknown (0).
            if (FastAttributes::isAbsent (audioValues))
                audioValues[0] = 0.0;

            audioValues[(size_t)id] = (double)value;
            audioValuesChanged = true;
            continue;
        }

        item.setAttribute (juce::Identifier (key), value.toString());
    }

    if (audioValuesChanged)
        item.setFastAttributes (audioValues);

    item.updateTags (data.tags, {});
}
