// What an item hands on when its file leaves the library, and how that data is given to another
// item: straight across (a move onto a recorded file) and through archive.db (a file that comes
// back with the same content).

#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_archive_database.h>
#include <database/sv_audio_attribute_columns.h>
#include <database/sv_database_ids.h>

#include <gtest/gtest.h>

#include <optional>

namespace
{
// Source and target get different fingerprints, so a check can tell whether an item kept its own
// or took over the other's.
const juce::String sourceHash ("4f0c8a3e9b1d2c7f6a5e4d3c2b1a09f8e7d6c5b4a3928170f6e5d4c3b2a19080");
const juce::String targetHash ("0000000000000000000000000000000000000000000000000000000000000abc");

/** The index of an audio attribute by its camel-case name. */
size_t audioIndex (const juce::String& camelCaseName)
{
    for (const auto& column : audioAttributeColumns())
        if (column.camelCaseName == camelCaseName)
            return (size_t)column.index;

    // ADD_FAILURE() fails the test without stopping it, so an index is still needed; 0 keeps the
    // callers' array access in range.
    ADD_FAILURE() << "no audio attribute " << camelCaseName;
    return 0;
}

// Source and target items live in the same library, opened anew for each test. The items are rows
// only: no sound file is written, which is why the size is given as an attribute.
class ArchiveData : public ::testing::Test
{
protected:
    CloudItem addFile (const juce::String& name)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (db.getDb(), uuid, SpecialUuids::rootItem, name, false);
        return CloudItem::forUuid (db, uuid);
    }

    /** A tagged, analysed user file with a tempo and attributes of every sort. */
    CloudItem addAnalysedFile()
    {
        auto item = addFile ("Rain.wav");
        item.setAttribute (DatabaseIds::fingerprint, sourceHash);
        // This folder and the machine name below tell where the file lived. They are here to prove
        // that they do not reach the target.
        item.setAttribute (DatabaseIds::localUserContentRoot, "/home/me/Field");
        item.setAttribute ("oc_added_machine_name", "studio");
        item.setAttribute ("comment", "dusty");
        item.setAttribute (DatabaseIds::fileSize, "48000");
        item.setAttribute (DatabaseIds::bpm, "92.5");
        item.assignTag (rainTag);
        item.assignTag (ambientTag);

        // Starts from the values that mean "never analysed" and fills in two of them, enough to
        // make the item count as analysed.
        auto values = FastAttributes::absentValues();
        values[audioIndex ("analysisVersion")] = 2.0;
        values[audioIndex ("sampleRate")] = 44100.0;
        item.setFastAttributes (values);
        return item;
    }

    // Declared before the database, which keeps a pointer to it and must be destroyed first.
    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    // Each default-made Uuid is a new random one, so the three tags differ. The first two belong
    // to the source, ownTag to the target.
    const juce::Uuid rainTag, ambientTag, ownTag;
};

/** What the data of addAnalysedFile() must look like once it arrived on another item. */
void expectArrived (const CloudItem& target, const juce::Uuid& rain, const juce::Uuid& ambient,
                    const juce::Uuid& own)
{
    EXPECT_EQ (target.getAttribute ("comment"), "dusty");
    EXPECT_EQ (target.getFileSize(), 48000);
    EXPECT_DOUBLE_EQ (target.getAttributeDouble (DatabaseIds::bpm), 92.5);

    const auto values = target.getFastAttributes();
    EXPECT_EQ (values[audioIndex ("analysisVersion")], 2.0);
    EXPECT_EQ (values[audioIndex ("sampleRate")], 44100.0);

    const auto tags = target.getTagUuids();
    // Compared as sets because the order of tags has no meaning. The target's own tag must still
    // be there: applying adds tags and replaces none.
    EXPECT_EQ (std::set<juce::Uuid> (tags.begin(), tags.end()), (std::set<juce::Uuid>{rain, ambient, own}));

    // Where the item lives and what its content is stay the target's own.
    EXPECT_EQ (target.getHash(), targetHash);
    EXPECT_EQ (target.getAttribute (DatabaseIds::localUserContentRoot), "/srv/Other");
    // The target never had this attribute, so applying must not create it, although the archived
    // data carries it.
    EXPECT_FALSE (target.hasStoredAttribute ("oc_added_machine_name"));
}
} // namespace

//==============================================================================
TEST_F (ArchiveData, AnItemGivesItsSoundsDataAndNotWhereItLives)
{
    const auto data = ArchivedItemData::fromItem (addAnalysedFile());

    EXPECT_FALSE (data.isEmpty());
    // The fingerprint becomes the record's hash, which is why the attributes checked below no
    // longer contain it.
    EXPECT_EQ (data.hash, sourceHash);
    EXPECT_EQ (data.tags, (std::set<juce::Uuid>{rainTag, ambientTag}));
    EXPECT_EQ (data.attributes.count ("comment"), 1u);
    EXPECT_EQ (data.attributes.count ("oc_added_machine_name"), 1u); // dropped when applied, not here
    EXPECT_DOUBLE_EQ ((double)data.attributes.at ("bpm"), 92.5);
    // Audio attributes travel in the same map as the others, under "audio_" and their camel-case
    // name: sampleRate becomes audio_sampleRate.
    EXPECT_EQ ((double)data.attributes.at ("audio_sampleRate"), 44100.0);
    // Unlike the machine name, the content root is already left out when the record is made.
    EXPECT_EQ (data.attributes.count ("localUserContentRoot"), 0u);
    EXPECT_EQ (data.attributes.count ("fingerprint"), 0u);
}

TEST_F (ArchiveData, WhatAnItemLacksIsLeftOutAndWithoutFingerprintTheRecordIsEmpty)
{
    auto plain = addFile ("Kick.wav"); // tempo 0, never analysed
    plain.setAttribute ("comment", "punchy");
    plain.assignTag (ownTag);

    struct Case
    {
        const char* label;
        const char* fingerprint; // nullptr: none stored
        bool empty;
    };

    // The order counts, since the rounds share one item and nothing removes a fingerprint: the
    // case without one must come first, and each later one overwrites the value before it.
    const Case cases[] = {{"no fingerprint", nullptr, true},
                          {"the no-hash marker", "NULL HASH", true},
                          {"a fingerprint", "abc123", false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);

        if (c.fingerprint != nullptr)
            plain.setAttribute (DatabaseIds::fingerprint, c.fingerprint);

        const auto data = ArchivedItemData::fromItem (plain);
        EXPECT_EQ (data.isEmpty(), c.empty);

        if (!c.empty)
        {
            // A tempo of 0 means none is known. Leaving it out keeps it from passing for a
            // measured value on another item.
            EXPECT_EQ (data.attributes.count ("bpm"), 0u);
            EXPECT_EQ (data.attributes.count ("comment"), 1u);

            // Without an analysis there must be no audio keys at all, not keys with the value 0.
            for (const auto& [key, value] : data.attributes)
                EXPECT_FALSE (key.startsWith ("audio_")) << key;
        }
    }

    EXPECT_TRUE (ArchivedItemData::fromItem (CloudItem()).isEmpty());
}

TEST (ArchivedItemDataEmpty, OnlyTheEmptyRecordsHashKindTagsAndAttributesCount)
{
    struct Case
    {
        const char* label;
        ArchivedItemData record;
        bool empty;
    };

    auto withFeatures = ArchivedItemData::getEmptyRecord();
    // Features take no part in isEmpty(), so a record that holds nothing else still counts as
    // empty.
    withFeatures.features[0] = 1.0;

    // The empty record has the hash "NULL HASH", kind 1, and neither tags nor attributes. Each
    // case after the second departs from it in one of these four; a blank hash is also a
    // departure, not another spelling of the marker.
    const Case cases[] = {
        {"the empty record", ArchivedItemData::getEmptyRecord(), true},
        {"features only", withFeatures, true},
        {"another hash", ArchivedItemData ("abc", 1, {}, {}), false},
        {"no hash at all", ArchivedItemData ({}, 1, {}, {}), false},
        {"another kind", ArchivedItemData ("NULL HASH", 2, {}, {}), false},
        {"a tag", ArchivedItemData ("NULL HASH", 1, {juce::Uuid()}, {}), false},
        {"an attribute", ArchivedItemData ("NULL HASH", 1, {}, {{"comment", "x"}}), false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.record.isEmpty(), c.empty) << c.label;
}

//==============================================================================
TEST_F (ArchiveData, AppliedToAnotherItemTagsAndAttributesArriveAndItsOwnPlaceStays)
{
    const auto data = ArchivedItemData::fromItem (addAnalysedFile());

    auto target = addFile ("Rain (renamed).wav");
    target.setAttribute (DatabaseIds::fingerprint, targetHash);
    // Set before the data is applied, as are the fingerprint and the tag, to show that what the
    // target already has survives.
    target.setAttribute (DatabaseIds::localUserContentRoot, "/srv/Other");
    target.assignTag (ownTag);

    applyArchiveDataToCloudItem (target, data);
    // Reads the item again, so the checks rest on what was stored and not on what the handle held
    // before.
    target.refresh();
    expectArrived (target, rainTag, ambientTag, ownTag);
}

TEST_F (ArchiveData, ThroughTheArchiveAFileThatComesBackGetsItsDataAgain)
{
    // Declared before the archive, so the archive is closed before its folder is deleted.
    svtest::TempFolder folder;
    ArchiveDatabase archive (folder / "archive.db");

    std::vector<ArchivedItemData> records{ArchivedItemData::fromItem (addAnalysedFile())};
    ASSERT_TRUE (archive.archiveItems (records));

    auto target = addFile ("Rain.wav");
    target.setAttribute (DatabaseIds::fingerprint, targetHash);
    target.setAttribute (DatabaseIds::localUserContentRoot, "/srv/Other");
    target.assignTag (ownTag);

    // The record is looked up by the source's hash while the target has another one. Applying does
    // not compare the two; choosing the right record is the caller's part. The difference lets
    // expectArrived() see that the target's fingerprint is not overwritten.
    applyArchiveDataToCloudItem (target, archive.getArchivedData (sourceHash));
    target.refresh();
    expectArrived (target, rainTag, ambientTag, ownTag);
}

TEST_F (ArchiveData, ApplyingLeavesUnknownAudioNamesAndEmptyOrHomelessTargetsAlone)
{
    auto target = addFile ("Hat.wav");

    applyArchiveDataToCloudItem (target, ArchivedItemData::getEmptyRecord());
    // An item that belongs to no library must be passed over quietly. The tag in this data must
    // not turn up on the target either.
    applyArchiveDataToCloudItem (CloudItem(), ArchivedItemData ("abc", 2, {ownTag}, {{"comment", "x"}}));
    EXPECT_TRUE (target.getTagUuids().empty());
    EXPECT_TRUE (FastAttributes::isAbsent (target.getFastAttributes()));

    // A value of an attribute this program does not know is dropped; the one it knows makes the
    // row exist, with 0 for the values the data does not give.
    applyArchiveDataToCloudItem (
        target,
        ArchivedItemData ("abc", 2, {}, {{"audio_noSuchMeasure", 3.0}, {"audio_sampleRate", 48000.0}}));
    // No refresh() comes before this: the handle, which reported no analysis a moment ago, must
    // give the new values by itself.
    const auto values = target.getFastAttributes();
    EXPECT_FALSE (FastAttributes::isAbsent (values));
    EXPECT_EQ (values[audioIndex ("sampleRate")], 48000.0);
    EXPECT_EQ (values[audioIndex ("analysisVersion")], 0.0);
    // The unknown name must not end up as an ordinary attribute either.
    EXPECT_FALSE (target.hasStoredAttribute ("audio_noSuchMeasure"));
}

namespace
{
TEST (ArchivedItemDataMerge, OlderAnalysisFillsGapsAndOnlyAMeasuredTempoReplaces)
{
    const juce::Uuid ownTag ("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    const juce::Uuid archivedTag ("5e6f7a8b-9c0d-4e1f-a2b3-c4d5e6f7a8b9");

    const struct
    {
        const char* name;
        // Absent and 0 are different inputs here: absent means the record has no tempo key, 0 that
        // the key is there but nothing was measured.
        std::optional<double> ownBpm, archivedBpm;
        std::optional<double> mergedBpm;
    } cases[] = {
        {"measured tempo replaces", 90.0, 120.0, 120.0},
        {"unmeasured tempo keeps ours", 90.0, 0.0, 90.0},
        {"unmeasured tempo fills a gap", std::nullopt, 0.0, 0.0},
        {"no archived tempo", 90.0, std::nullopt, 90.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both records have a format, so ours must win; only the archived one has key_hint, so
        // that must be taken over.
        ArchivedItemData data (sourceHash, 2, {ownTag}, {{"format", "WAV"}});
        ArchivedItemData archived (targetHash, 1, {archivedTag}, {{"format", "AIFF"}, {"key_hint", "A"}});

        if (c.ownBpm)
            data.attributes["bpm"] = *c.ownBpm;

        if (c.archivedBpm)
            archived.attributes["bpm"] = *c.archivedBpm;

        // The tempo breaks the rule that our values win: 120 replaces our 90, but an archived 0
        // leaves 90 alone and is taken only where we have no tempo.
        data.mergeFrom (archived);

        EXPECT_EQ (data.hash, sourceHash);
        EXPECT_EQ (data.kind, 2);
        EXPECT_EQ (data.tags, (std::set<juce::Uuid>{ownTag, archivedTag}));
        EXPECT_EQ (data.attributes.at ("format").toString(), "WAV");
        EXPECT_EQ (data.attributes.at ("key_hint").toString(), "A");
        // An assertion rather than an expectation, because at() below throws when the key is
        // missing.
        ASSERT_EQ (data.attributes.count ("bpm"), c.mergedBpm ? 1u : 0u);

        if (c.mergedBpm)
        {
            EXPECT_EQ ((double)data.attributes.at ("bpm"), *c.mergedBpm);
        }
    }
}
} // namespace
