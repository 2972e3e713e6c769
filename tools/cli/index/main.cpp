// sonivault-index: indexes the user's own sample folders into a library file from the command
// line, with the application's own user-content queue, scanner and worker thread.
//
//   sonivault-index --db <local.db> [--analyse] [--] <folder>...
//
// The library is opened the way the application opens it; a missing file becomes a new library,
// a file of another version is refused. Each folder becomes a user-content root and is scanned;
// a folder already recorded as a root gets an ordinary rescan, which an unchanged tree skips.
// Vanished files and folders are archived (archive.db beside the library) and removed. There is
// no file watcher. Without --analyse new files wait for the application to analyse them; with it
// the files of those folders that await analysis are fingerprinted afterwards, and a file whose
// content the archive knows (one renamed or moved while the library did not see it) gets its
// archived tags and attributes back. Tags come from the catalogue's cache file "tags.cache"
// beside the library, else from the stand-in service's system tags.
//
// Output: one line per problem on standard error (a refused folder, a folder left out, a file
// that cannot be analysed, an error), then on standard output "indexed=<files> folders=<folders>
// skipped=<n>": the file and folder items added and the files passed over (ignored, hidden, symbolic links)
// in this run. Exit status 0 when the indexing ran, 1 when the library cannot be opened, 2 for bad arguments.

#include "sv_user_content_index_run.h"

#include <toolsupport/sv_library_files.h>

#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/sv_archive_database.h>
#include <foundation/sv_message_manager.h>
#include <foundation/sv_settings_defaults.h>
#include <svsdk/sv_tag_manager.h>
#include <zel/zel_app_options.h>

#include <juce_events/juce_events.h>

#include <iostream>
#include <memory>
#include <mutex>

namespace
{
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

const char* const programName = "sonivault-index";

const char* const usageText =
    "usage: sonivault-index --db <local.db> [--analyse] [--] <folder>...\n"
    "\n"
    "Adds each folder to the library as a user-content root and indexes it as the application\n"
    "does; a folder that already is a root is rescanned (skipped when nothing in it changed).\n"
    "Prints one line per problem on standard error, then indexed=<files> folders=<folders>\n"
    "skipped=<n> for this run.\n"
    "\n"
    "  --db <file>   the library database (local.db); a missing file becomes a new library.\n"
    "                archive.db, child_info_cache.db and tags.cache beside it are used as the\n"
    "                application uses them\n"
    "  --analyse     then fingerprint the files of those folders that await analysis, restoring\n"
    "                tags of known content from the archive; returns when none is left\n"
    "  --            ends the options, for a folder whose name begins with -\n";

std::mutex standardErrorLock;

/** One line on standard error; from the message thread and the worker alike. */
void printProblem (const juce::String& line)
{
    const std::lock_guard<std::mutex> lock (standardErrorLock);
    std::cerr << line.toStdString() << std::endl;
}

int failWith (const juce::String& message)
{
    printProblem (juce::String (programName) + ": " + message);
    return exitFailure;
}

int usageError (const juce::String& message)
{
    std::cerr << programName << ": " << message.toStdString() << "\n\n" << usageText;
    return exitUsage;
}

//==============================================================================
struct Arguments
{
    juce::File database;
    juce::Array<juce::File> folders;
    bool analyse = false, showHelp = false;
};

/** Reads the command line; a failure holds the message for the usage error. */
juce::Result parseArguments (const juce::StringArray& args, Arguments& parsed)
{
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    bool hasDatabase = false, optionsEnded = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (optionsEnded || !arg.startsWith ("--"))
        {
            if (arg.isEmpty())
                return juce::Result::fail ("a folder argument is empty");

            if (!optionsEnded && arg == "-h")
            {
                parsed.showHelp = true;
                continue;
            }

            parsed.folders.add (workingFolder.getChildFile (arg));
            continue;
        }

        if (arg == "--")
            optionsEnded = true;
        else if (arg == "--help")
            parsed.showHelp = true;
        else if (arg == "--analyse")
            parsed.analyse = true;
        else if (arg == "--db")
        {
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
                return juce::Result::fail ("--db needs a value");

            if (std::exchange (hasDatabase, true))
                return juce::Result::fail ("--db given twice");

            parsed.database = workingFolder.getChildFile (args[++i]);
        }
        else
        {
            return juce::Result::fail ("unknown option " + arg);
        }
    }

    if (parsed.showHelp)
        return juce::Result::ok();

    if (!hasDatabase)
        return juce::Result::fail ("--db is missing");

    if (parsed.folders.isEmpty())
        return juce::Result::fail ("no folder to index");

    return juce::Result::ok();
}

//==============================================================================
/** The tag catalogue for the file-type tagger: the user's catalogue from the cache file beside
    the library (read from a copy: the catalogue writes its file back), else the system tags.
*/
juce::Result loadTags (const juce::File& database, const juce::File& scratchFolder,
                       std::unique_ptr<svsdk::TagManager>& tags, svtools::OfflineTagService& service)
{
    const auto cacheFile = database.getSiblingFile ("tags.cache");

    if (cacheFile.exists())
    {
        const auto checked = svtools::checkTagCacheFile (cacheFile);
        const auto copy = scratchFolder.getChildFile ("tags.cache");

        if (checked.wasOk() && cacheFile.copyFileTo (copy))
        {
            tags = std::make_unique<svsdk::TagManager> (service, copy, nullptr);

            if (tags->isReady())
                return juce::Result::ok();
        }

        printProblem (juce::String (programName) + ": " +
                      (checked.failed() ? checked.getErrorMessage()
                                        : "no tags read from " + cacheFile.getFullPathName()) +
                      "; using the system tags");
    }

    tags = std::make_unique<svsdk::TagManager> (service, juce::File(), nullptr);
    return svtools::addTagsFromDocument (*tags, svtools::findSystemTagsDocument());
}

//==============================================================================
int runIndex (const Arguments& args)
{
    if (args.database.exists())
    {
        if (auto checked = svtools::checkLibraryFile (args.database); checked.failed())
            return failWith (checked.getErrorMessage());
    }
    else if (!args.database.getParentDirectory().isDirectory())
    {
        return failWith ("no folder for the library " + args.database.getFullPathName());
    }

    // The options store exists before any other thread reads it (the scanner and worker do), and
    // holds the application's defaults: without them no file name would be ignored.
    auto& options = *zel::getAppOptions();
    initialiseLibraryDefaults (options, *zel::getUserOptions());
    const svtools::ScratchFolder scratch (programName);

    CloudItemNotifier itemNotifier;
    SimpleMessageManager messageBus;
    std::unique_ptr<LocalSampleDatabase> database;

    try
    {
        // The library of the user's own folders is the main library: only there are items
        // resolved to files on disk.
        database = std::make_unique<LocalSampleDatabase> (
            args.database, args.database.getSiblingFile ("child_info_cache.db"), nullptr, true, &messageBus,
            &itemNotifier);
    }
    catch (const std::exception& e)
    {
        return failWith ("cannot open " + args.database.getFullPathName() + ": " + e.what());
    }

    // A new file is brought to the current version by the library's upgrade thread.
    database->getDb().waitForMigrationToEnd();

    if (database->getDb().getState() != SqliteDB::State::openOnFile || database->getDb().isReadOnly())
        return failWith ("cannot open " + args.database.getFullPathName() + " for writing");

    if (!database->isReady())
        return failWith ("the library " + args.database.getFullPathName() +
                         " cannot be used: its audio attribute table does not match this program");

    ArchiveDatabase archive (args.database.getSiblingFile ("archive.db"));

    svtools::OfflineTagService tagService;
    std::unique_ptr<svsdk::TagManager> tags;

    if (auto loaded = loadTags (args.database, scratch.folder, tags, tagService); loaded.failed())
        printProblem (juce::String (programName) + ": " + loaded.getErrorMessage() +
                      "; files get no format tags");

    svtools::UserContentIndexRun::Counts counts;

    {
        svtools::UserContentIndexRun run (*database, archive, *tags, options, messageBus, printProblem);

        for (auto& folder : args.folders)
            run.addFolder (folder, 0);

        counts = run.run();

        // Beside the library, so that a file that crashed the analysis is marked at the next run.
        if (args.analyse)
            run.analyse (args.folders, args.database.getParentDirectory());
    }

    std::cout << "indexed=" << counts.filesAdded << " folders=" << counts.foldersAdded
              << " skipped=" << counts.filesSkipped << std::endl;
    return 0;
}
} // namespace

//==============================================================================
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray rawArgs;

    for (int i = 1; i < argc; ++i)
        rawArgs.add (juce::String::fromUTF8 (argv[i]));

    Arguments args;

    if (auto parsed = parseArguments (rawArgs, args); parsed.failed())
        return usageError (parsed.getErrorMessage());

    if (args.showHelp)
    {
        std::cout << usageText;
        return 0;
    }

    return runIndex (args);
}
