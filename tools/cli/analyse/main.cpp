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
// A file that cannot be decoded (or is not audio by its extension) prints "<file name> error=<reason>" and
// the run goes on. Exit status 0 once every file was tried, 2 without arguments.

#include "sv_analyse_run.h"

#include <index/sv_user_content_index_run.h>
#include <toolsupport/sv_library_files.h>

#include <foundation/sv_settings_defaults.h>
#include <svsdk/sv_tag_manager.h>
#include <usercontent/sv_bulk_tagger_rules.h>
#include <zel/zel_app_options.h>

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
const char* const usageText = "usage: sonivault-analyse <audio file>...\n"
                              "\n"
                              "Runs the automatic tagging on each file and prints\n"
                              "<file name> bpm=<tempo or -> key=<key or -> tags=<comma list>,\n"
                              "or <file name> error=<reason> for a file it cannot analyse.\n";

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

    if (auto loaded = svtools::addTagsFromDocument (catalogue, svtools::findSystemTagsDocument());
        loaded.failed())
        std::cerr << "sonivault-analyse: " << loaded.getErrorMessage() << std::endl;

    UcRulesLoader rules (catalogue);
    rules.loadBuiltInRules();

    svtools::AnalyseRun run (catalogue, rules, scratch.folder);
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();

    for (int i = 1; i < argc; ++i)
        std::cout << run.analyse (workingFolder.getChildFile (juce::String::fromUTF8 (argv[i]))) << std::endl;

    return 0;
}
