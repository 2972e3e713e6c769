#pragma once

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/sv_archive_database.h>
#include <foundation/sv_message_manager.h>
#include <foundation/z_file_logger.h>
#include <usercontent/sv_uc_analysis_pool.h>

#include <juce_core/juce_core.h>

#include <map>

class UcRulesLoader;

namespace svsdk
{
class TagManager;
}

namespace svtools
{
/**
    Runs the application's tagger chain on audio files, as on a new user file whose content the
    archive does not know, against a library in memory. What sonivault-analyse prints, and what
    the analysis benchmark times.
*/
class AnalyseRun
{
public:
    /** The catalogue and the rules must outlive the run; scratch holds its archive and tracker. */
    AnalyseRun (svsdk::TagManager& catalogue, const UcRulesLoader& rules, const juce::File& scratch);
    ~AnalyseRun();

    /** "<file name> bpm=<tempo or -> key=<key or -> tags=<comma list>", or
        "<file name> error=<reason>".
    */
    juce::String analyse (const juce::File& file);

    /** Runs the chain on a file, answering the first error (empty when none). */
    juce::String runChain (const juce::File& file, ArchivedItemData& data);

    /** The taggers that could be made; construction problems are written to standard error. */
    int getNumTaggers() const noexcept { return (int)analyser.taggers.size(); }

private:
    CloudItem itemFor (const juce::File& file);

    svsdk::TagManager& catalogue;
    CloudItemNotifier notifier;
    SimpleMessageManager messageBus;
    LocalSampleDatabase database;
    ArchiveDatabase archive;
    SvDebugLogger logger{"sonivault-analyse"};
    UcAnalyser analyser;
    std::map<juce::String, CloudItem> folders, items; // by full path

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyseRun)
};
} // namespace svtools
