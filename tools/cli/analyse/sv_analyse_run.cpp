/*
 * Runs each audio file through a chain of taggers and turns what they collect into one line of
 * text. The constructor builds the taggers once, and they share one analyser, database and archive
 * for all files. analyse starts an empty record, runChain lets the taggers fill it and stops at
 * the first error, and the helpers at the top word the tempo, key and tag names. itemFor supplies
 * the library item the taggers need, registering the parent folder before the file and remembering
 * both by full path.
 */
#include "sv_analyse_run.h"

#include <analysis/sv_pitch_analyser.h>
#include <database/cloud_item.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_archived_item_data.h>
#include <database/sv_database_ids.h>
#include <foundation/sv_regular_file.h>
#include <svsdk/sv_tag_manager.h>
#include <usercontent/sv_bulk_tagger_rules.h>
#include <usercontent/sv_uc_analysis.h>
#include <zel/zel_data_folders.h>

#include <cmath>
#include <iostream>

namespace svtools
{
namespace
{
// Gives at most two decimals and no trailing zeros: 119.996 prints as 120, and 92.5 becomes
// "92.50", then "92.5".
juce::String formatTempo (const juce::var& value)
{
    const auto bpm = (double)value;

    // Whole tempos leave here, because 120 written as "120.00" would be trimmed below to "120."
    // with its point left over.
    if (std::abs (bpm - std::round (bpm)) < 0.005)
        return juce::String ((juce::int64)std::llround (bpm));

    auto text = juce::String (bpm, 2);

    while (text.endsWithChar ('0'))
        text = text.dropLastCharacters (1);

    return text;
}

/** The key the tags name: the root note tag, with the mode tag when there is one. */
juce::String describeKey (const std::set<juce::Uuid>& tags, svsdk::TagManager& catalogue)
{
    juce::String tonic, mode;

    for (const auto& tag : tags)
    {
        const auto record = catalogue.getTag (tag);

        if (record.parentId != SpecialUuids::keyCategory)
            continue;

        if (SvAnalysis::PitchAnalyser::isRootNoteName (record.name))
        {
            // The set is ordered by UUID, so with several root notes the smallest name wins: A and
            // C give A whatever their ids.
            if (tonic.isEmpty() || record.name < tonic)
                tonic = record.name;
        }
        else if (record.name == "Major" || record.name == "Minor")
        {
            mode = record.name.toLowerCase();
        }
    }

    // A mode tag without a root note names no key.
    if (tonic.isEmpty())
        return "-";

    return mode.isEmpty() ? tonic : tonic + "_" + mode;
}

juce::String describeTags (const std::set<juce::Uuid>& tags, svsdk::TagManager& catalogue)
{
    juce::StringArray names;

    for (const auto& tag : tags)
    {
        const auto name = catalogue.getTag (tag).name;
        // A tag without a name in the catalogue appears by its id, so that it still shows in the
        // list.
        names.add (name.isNotEmpty() ? name : tag.toDashedString());
    }

    names.sort (true);
    return names.joinIntoString (",");
}
} // namespace

//==============================================================================
AnalyseRun::AnalyseRun (svsdk::TagManager& catalogueToUse, const UcRulesLoader& rules,
                        const juce::File& scratch)
    : catalogue (catalogueToUse),
      database (juce::File(), juce::File(), nullptr, true, &messageBus, &notifier),
      archive (scratch.getChildFile ("archive.db")),
      analyser (database, archive, logger,
                scratch.getNonexistentChildFile ("tracker", ".txt").getFullPathName())
{
    for (auto& maker : makeDeepTaggerChain (catalogue, rules, getInstrumentClassifierFolder()))
    {
        // An exception costs only the tagger being made; the rest of the chain is still built.
        try
        {
            if (auto tagger = maker (analyser))
                analyser.taggers.push_back (std::move (tagger));
        }
        catch (const std::exception& e)
        {
            std::cerr << "Error initialising analyser: " << e.what() << std::endl;
        }
    }
}

// Members are destroyed in reverse order of declaration, so the analyser with its taggers goes
// before the archive and database it was built on.
AnalyseRun::~AnalyseRun() = default;

CloudItem AnalyseRun::itemFor (const juce::File& file)
{
    // Each folder becomes a root once and each file an item once, so that running a file again
    // (as the benchmark does) runs only the taggers.
    if (const auto known = items.find (file.getFullPathName()); known != items.end())
        return known->second;

    const auto parent = file.getParentDirectory();
    auto folder = folders.find (parent.getFullPathName());

    if (folder == folders.end())
    {
        const auto top = CloudItem::forUuid (database, SpecialUuids::rootItem);
        auto root =
            CloudItem::createUserContentItemFromFile (database, parent, top, {SpecialUuids::rootItem});
        database.setAttributeValue (root.getRowId(), DatabaseIds::localUserContentRoot,
                                    parent.getFullPathName());
        folder = folders.emplace (parent.getFullPathName(), root).first;
    }

    const auto item = CloudItem::createUserContentItemFromFile (
        database, file, folder->second, {SpecialUuids::rootItem, folder->second.getUuid()});

    // An item with a null id is not remembered, so a later call for the same file tries again.
    if (!item.getUuid().isNull())
        items.emplace (file.getFullPathName(), item);

    return item;
}

// An error leaves in data whatever earlier taggers had already added.
juce::String AnalyseRun::runChain (const juce::File& file, ArchivedItemData& data)
{
    // Before anything reads it: a named pipe would hold the run for ever.
    if (const auto regular = checkRegularFile (file); regular.failed())
        return regular.getErrorMessage();

    if (!zel::hasSupportedAudioExtension (file.getFullPathName(), false))
        return "not an audio file";

    const auto item = itemFor (file);

    if (item.getUuid().isNull())
        return "cannot add the file to the library";

    // What a file never analysed before runs when the archive does not know its content.
    const auto flags = item.getSyncFlag() | UcAnalysisPool::archiveMissMask;
    const auto path = file.getFullPathName();

    for (auto& tagger : analyser.taggers)
    {
        if (!tagger->accepts (item, path, flags))
            continue;

        juce::String error;

        // Exceptions become the same kind of error text that tag returns, so one test below covers
        // both.
        try
        {
            error = tagger->tag (item, path, flags, data);
        }
        catch (const std::exception& e)
        {
            error = e.what();
        }

        if (error.isNotEmpty())
            return error;
    }

    return {};
}

juce::String AnalyseRun::analyse (const juce::File& file)
{
    // A fresh record for each call keeps one file's tags out of the next file's line.
    ArchivedItemData data ("NULL HASH", UcAnalysisPool::analysisDataKind, {}, {});

    if (auto error = runChain (file, data); error.isNotEmpty())
        return file.getFileName() + " error=" + error;

    const auto bpm = data.attributes.find ("bpm");
    return file.getFileName() + " bpm=" + (bpm != data.attributes.end() ? formatTempo (bpm->second) : "-") +
           " key=" + describeKey (data.tags, catalogue) + " tags=" + describeTags (data.tags, catalogue);
}
} // namespace svtools
