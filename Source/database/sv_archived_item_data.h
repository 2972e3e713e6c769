#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <set>

class CloudItem;

//==============================================================================
/**
    The archived analysis data of one file: its tags and attributes, keyed by the hash of the
    file's content rather than by where the file lies.

    A plain value. The archive gives kind 1 to every record it returns; the analysis builds
    records of other kinds.
*/
struct ArchivedItemData
{
    ArchivedItemData (juce::String hash, int kind, std::set<juce::Uuid> tags,
                      std::map<juce::String, juce::var> attributes);

    /** The record the archive answers for a hash it holds nothing for: hash "NULL HASH", kind 1,
        no tags, no attributes. One constant for the whole process, so that callers can compare
        against it.
    */
    static const ArchivedItemData& getEmptyRecord();

    /**
        What an item carries that is worth keeping when its file leaves the library: its
        fingerprint as the hash, kind 2, its tags, and its attributes, the fast audio values
        among them under their "audio_" names.

        Left out: "localUserContentRoot" and "fingerprint", which belong to where and what the
        item is now, not to the sound; a tempo of 0, which means "not measured"; and the audio
        values of an item that was never analysed. An item without fingerprint (none stored, or
        "NULL HASH") cannot be found again by its content and gives a copy of the empty record.
        Reads the item's database; any thread.
    */
    static ArchivedItemData fromItem (const CloudItem& item);

    /** True when the record equals getEmptyRecord() in hash, kind, tags and attributes: there
        is nothing to archive or to apply. The features play no part.
    */
    bool isEmpty() const;

    /**
        Takes in an older analysis of the same content: its tags are added and its attributes
        are added where this record has none. A tempo ("bpm") is the exception: a measured one
        (not 0) from the other record replaces this record's, while a 0 only fills a gap, so that
        "not measured" never hides a measurement. The hash, kind and features stay.
    */
    void mergeFrom (const ArchivedItemData& other);

    juce::String hash;
    int kind = 1;
    std::set<juce::Uuid> tags;
    std::map<juce::String, juce::var> attributes;

    /** Measured analysis features by feature id; the archive neither writes nor reads them. */
    std::map<int, juce::var> features;
};

//==============================================================================
/**
    Gives an item the tags and attributes of archived or analysed data, in one transaction of the
    item's database (joining the caller's when one is open).

    Attributes are written in key order. "audio_" keys go into the item's row of fast audio
    values (keys the attribute table lacks are ignored; the values the data does not give keep
    theirs, 0 for an item that had none); other keys are set as text with
    CloudItem::setAttribute(). Keys that describe where or on which machine the item lives
    ("localUserContentRoot", "fingerprint", "oc_added_machine_name", "oc_added_timestamp",
    "oc_added_machine_id") are never written. Tags are added; none is removed.

    Does nothing for an invalid item or an empty record. Any thread.
*/
void applyArchiveDataToCloudItem (const CloudItem& item, const ArchivedItemData& data);
