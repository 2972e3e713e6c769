// sonivault-analyse: shows what the automatic tagging finds for audio files.
//
//   sonivault-analyse <audio file>...
//
// Each file goes through the application's own tagger chain (instrument, format and user rules,
// key, tempo, features and the instrument classifier) as a new user file does, against a
// temporary library in memory and the stand-in service's system tags. One line per file on
// standard output:
//
//   <file name> bpm=<tempo or -> key=<key or -> tags=<comma list>
//
// bpm is the "bpm" attribute (120, 92.5); key comes from the key tags (A_minor, F#_major, or C
// when no mode tag was given); tags lists the names of every tag given, to the end of the line.
// A file that cannot be decoded (or is not audio by its extension) prints "<file name> error=<reason>" and the run goes on.
// Exit status 0 once every file was tried, 2 without arguments.

#include <index/sv_user_content_index_run.h>
#include <toolsupport/sv_library_files.h>

#include <analysis/sv_pitch_analyser.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_archive_database.h>
#include <database/sv_archived_item_data.h>
#include <database/sv_database_ids.h>
#include <foundation/sv_message_manager.h>
#include <foundation/sv_settings_defaults.h>
#include <svsdk/sv_tag_manager.h>
#include <usercontent/sv_bulk_tagger_rules.h>
#include <usercontent/sv_uc_analysis.h>
#include <usercontent/sv_uc_analysis_pool.h>
#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>

#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>

namespace
{
const char* const usageText = "usage: sonivault-analyse <audio file>...\n"
                              "\n"
                              "Runs the automatic tagging on each file and prints\n"
                              "<file name> bpm=<tempo or -> key=<key or -> tags=<comma list>,\n"
                              "or <file name> error=<reason> for a file it cannot analyse.\n";

juce::String formatTempo (const juce::var& value)
{
    const auto bpm = (double) value;

    if (std::abs (bpm - std::round (bpm)) < 0.005)
        return juce::String ((juce::int64) std::llround (bpm));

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
            if (tonic.isEmpty() || record.name < tonic)
                tonic = record.name;
        }
        else if (record.name == "Major" || record.name == "Minor")
        {
            mode = record.name.toLowerCase();
        }
    }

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
        names.add (name.isNotEmpty() ? name : tag.toDashedString());
    }

    names.sort (true);
    return names.joinIntoString (",");
}

class AnalyseRun
{
public:
    AnalyseRun (svsdk::TagManager& catalogueToUse, const UcRulesLoader& rules, const juce::File& scratch)
        : catalogue (catalogueToUse),
          database (juce::File(), juce::File(), nullptr, true, &messageBus, &notifier),
          archive (scratch.getChildFile ("archive.db")),
          analyser (database, archive, logger, scratch.getChildFile ("tracker.txt").getFullPathName())
    {
        for (auto& maker : makeDeepTaggerChain (catalogue, rules, getInstrumentClassifierFolder()))
        {
            try
            {
                if (auto tagger = maker (analyser))
                    analyser.taggers.push_back (std::move (tagger));
            }
            catch (const std::exception& e)
            {
                std::cerr << "sonivault-analyse: Error initialising analyser: " << e.what() << std::endl;
            }
        }
    }

    juce::String analyse (const juce::File& file)
    {
        if (!file.existsAsFile())
            return file.getFileName() + " error=file not found";

        if (!zel::hasSupportedAudioExtension (file.getFullPathName(), false))
            return file.getFileName() + " error=not an audio file";

        const auto top = CloudItem::forUuid (database, SpecialUuids::rootItem);
        auto folder = CloudItem::createUserContentItemFromFile (database, file.getParentDirectory(), top,
                                                                {SpecialUuids::rootItem});
        database.setAttributeValue (folder.getRowId(), DatabaseIds::localUserContentRoot,
                                    file.getParentDirectory().getFullPathName());
        const auto item = CloudItem::createUserContentItemFromFile (database, file, folder,
                                                                    {SpecialUuids::rootItem, folder.getUuid()});

        if (item.getUuid().isNull())
            return file.getFileName() + " error=cannot add the file to the library";

        // What a file never analysed before runs when the archive does not know its content.
        const auto flags = item.getSyncFlag() | UcAnalysisPool::archiveMissMask;
        ArchivedItemData data ("NULL HASH", UcAnalysisPool::analysisDataKind, {}, {});
        const auto path = file.getFullPathName();

        for (auto& tagger : analyser.taggers)
        {
            if (!tagger->accepts (item, path, flags))
                continue;

            juce::String error;

            try
            {
                error = tagger->tag (item, path, flags, data);
            }
            catch (const std::exception& e)
            {
                error = e.what();
            }

            if (error.isNotEmpty())
                return file.getFileName() + " error=" + error;
        }

        const auto bpm = data.attributes.find ("bpm");
        return file.getFileName() + " bpm=" + (bpm != data.attributes.end() ? formatTempo (bpm->second) : "-") +
               " key=" + describeKey (data.tags, catalogue) + " tags=" + describeTags (data.tags, catalogue);
    }

private:
    svsdk::TagManager& catalogue;
    CloudItemNotifier notifier;
    SimpleMessageManager messageBus;
    LocalSampleDatabase database;
    ArchiveDatabase archive;
    SvDebugLogger logger{"sonivault-analyse"};
    UcAnalyser analyser;
};
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    if (argc < 2)
    {
        std::cerr << usageText;
        return 2;
    }

    auto& options = *zel::getAppOptions();
    initialiseLibraryDefaults (options, *zel::getUserOptions());
    const svtools::ScratchFolder scratch ("sonivault-analyse");

    svtools::OfflineTagService tagService;
    svsdk::TagManager catalogue (tagService, juce::File(), nullptr);

    if (auto loaded = svtools::addTagsFromDocument (catalogue, svtools::findSystemTagsDocument()); loaded.failed())
        std::cerr << "sonivault-analyse: " << loaded.getErrorMessage() << std::endl;

    UcRulesLoader rules (catalogue);
    rules.loadBuiltInRules();

    AnalyseRun run (catalogue, rules, scratch.folder);
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();

    for (int i = 1; i < argc; ++i)
        std::cout << run.analyse (workingFolder.getChildFile (juce::String::fromUTF8 (argv[i]))) << std::endl;

    return 0;
}
