// sonivault-search: runs the application's own database search over a library file and prints
// what it finds, for checking search texts and libraries outside the application.
//
//   sonivault-search --db <local.db> [--tags <tags.cache>] [--random-seed N] [--] <search text>
//
// The library is opened the way the application opens it (LocalSampleDatabase), after checking
// that the file is a library of this version, and every connection is then made query-only, so
// the file is never changed. The tag catalogue is filled from a copy of the cache file (the
// catalogue writes its cache back, and the user's file must stay as it is) and never asks the
// web service. The search is the application's: a query whose free text is the search text,
// searched by BackgroundSearchDatabase with the results view's settings.
//
// Output: the names of the matching items, one per line, in the order the search delivers them,
// then "found=<n> searched=<m>". Exit status 0 when the search ran (whether or not it found
// anything), 1 when it could not run (missing or unreadable files, a text that does not
// compile), 2 for bad arguments.

#include <database/local_sample_database.h>
#include <search/database_search.h>
#include <search/z_search.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>
#include <toolsupport/sv_library_files.h>

#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <juce_events/juce_events.h>

#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace
{
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

const char* const usageText =
    "usage: sonivault-search --db <local.db> [--tags <tags.cache>] [--random-seed N] [--] <search text>\n"
    "\n"
    "Runs the application's library search over a library database and prints the names of the\n"
    "matching items, one per line, then found=<n> searched=<m>.\n"
    "\n"
    "  --db <file>           the library database (local.db); opened read-only\n"
    "  --tags <file>         the tag catalogue's cache file (tags.cache); without it, tag terms\n"
    "                        find nothing\n"
    "  --random-seed <n>     return the results in the seeded random order\n"
    "  --                    ends the options, for a search text that begins with --\n";

int failWith (const juce::String& message)
{
    std::cerr << "sonivault-search: " << message.toStdString() << "\n";
    return exitFailure;
}

int usageError (const juce::String& message)
{
    std::cerr << "sonivault-search: " << message.toStdString() << "\n\n" << usageText;
    return exitUsage;
}

//==============================================================================
struct Arguments
{
    juce::File database, tags;
    std::optional<int> seed;
    juce::String text;
    bool hasTags = false, showHelp = false;
};

/** A whole number that fits an int, with an optional sign; nothing else. */
std::optional<int> parseSeed (const juce::String& text)
{
    const auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;

    if (digits.isEmpty() || digits.length() > 10 || !digits.containsOnly ("0123456789"))
        return std::nullopt;

    const auto value = text.getLargeIntValue();

    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;

    return (int)value;
}

/** Reads the command line; a failure holds the message for the usage error. */
juce::Result parseArguments (const juce::StringArray& args, Arguments& parsed)
{
    juce::StringArray positional;
    bool hasDatabase = false, optionsEnded = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (optionsEnded || !arg.startsWith ("-") || arg == "-")
        {
            positional.add (arg);
            continue;
        }

        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        if (arg == "--help" || arg == "-h")
        {
            parsed.showHelp = true;
            continue;
        }

        if (arg != "--db" && arg != "--tags" && arg != "--random-seed")
        {
            // A single dash starts no option: "-kick" is a search text.
            if (!arg.startsWith ("--"))
            {
                positional.add (arg);
                continue;
            }

            return juce::Result::fail ("unknown option " + arg);
        }

        if (i + 1 >= args.size())
            return juce::Result::fail (arg + " needs a value");

        const auto value = args[++i];

        if (value.isEmpty())
            return juce::Result::fail (arg + " needs a value");

        if (arg == "--db")
        {
            if (std::exchange (hasDatabase, true))
                return juce::Result::fail ("--db given twice");

            parsed.database = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (arg == "--tags")
        {
            if (std::exchange (parsed.hasTags, true))
                return juce::Result::fail ("--tags given twice");

            parsed.tags = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else
        {
            if (parsed.seed.has_value())
                return juce::Result::fail ("--random-seed given twice");

            parsed.seed = parseSeed (value);

            if (!parsed.seed.has_value())
                return juce::Result::fail ("--random-seed needs a whole number, not " + value);
        }
    }

    if (parsed.showHelp)
        return juce::Result::ok();

    if (!hasDatabase)
        return juce::Result::fail ("--db is missing");

    if (positional.size() != 1)
        return juce::Result::fail (positional.isEmpty() ? "the search text is missing"
                                                        : "give the search text as one argument (quote it)");

    parsed.text = positional[0];
    return juce::Result::ok();
}

//==============================================================================
/** Whether a search text holds a term that names a tag (tag:, exacttag:, multipletags:), read
    with the search language's own tokenizer.
*/
bool namesTags (const juce::String& text)
{
    for (auto& token : ZSearchString::tokenize (text))
    {
        const auto key = token.upToFirstOccurrenceOf (":", false, false);

        if (token.containsChar (':') && (key.equalsIgnoreCase ("tag") || key.equalsIgnoreCase ("exacttag") ||
                                         key.equalsIgnoreCase ("multipletags")))
            return true;
    }

    return false;
}

//==============================================================================
int runSearch (const Arguments& args)
{
    if (auto checked = svtools::checkLibraryFile (args.database); checked.failed())
        return failWith (checked.getErrorMessage());

    if (args.hasTags)
        if (auto checked = svtools::checkTagCacheFile (args.tags); checked.failed())
            return failWith (checked.getErrorMessage());

    // The options store exists before any other thread reads it (the search reads it too).
    auto& options = *zel::getAppOptions();
    const svtools::ScratchFolder scratch ("sonivault-search");

    LocalSampleDatabase database (args.database, scratch.folder.getChildFile ("child_info"), nullptr, false,
                                  nullptr, nullptr);

    if (!database.isReady())
        return failWith ("the library " + args.database.getFullPathName() +
                         " cannot be used: its audio attribute table does not match this program");

    // Every connection made from here on, the search's included, refuses to write. This list
    // replaces the library's opening pragmas for new connections: none of those matters to a
    // connection that only reads.
    database.getDb().execOnMgmntConnection ("PRAGMA query_only=1");
    database.getDb().setConnectionPragmas ({"PRAGMA query_only=1"});

    // Reading a large catalogue takes longer than many searches: only a text that names tags
    // needs it.
    auto tagCache = juce::File();

    if (args.hasTags && namesTags (args.text))
    {
        tagCache = scratch.folder.getChildFile ("tags.cache");

        if (!args.tags.copyFileTo (tagCache))
            return failWith ("cannot read " + args.tags.getFullPathName());
    }

    svtools::OfflineTagService noService;
    svsdk::TagManager tags (noService, tagCache, nullptr);

    svsdk::SearchQuery query (nullptr, &tags);
    query.setProperty (svsdk::Ids::string, args.text);

    // The search treats a text that does not compile as one that finds nothing; here it is an
    // error, so compile a copy first.
    if (!ZSearchString::fromSearchQuery (query, &tags, nullptr)->compile (nullptr, &database))
        return failWith ("the search text does not compile: " + args.text);

    // As the results view searches: hidden items only when the user shows them, no folders.
    const auto hiddenItemsMode = (bool)options.getValue (SettingsKeys::show_hidden_items_in_library)
                                     ? HiddenItemsMode::includeHidden
                                     : HiddenItemsMode::excludeHidden;

    auto expression = ZSearchString::fromSearchQuery (query, &tags, nullptr);
    auto search = std::make_unique<BackgroundSearchDatabase> (database, std::move (expression),
                                                              args.seed.has_value(), hiddenItemsMode, false);

    if (args.seed.has_value())
        search->setSeed (*args.seed);

    juce::int64 printed = 0;
    bool finished = false;

    search->onNewResults = [&search, &printed]
    {
        for (auto& item : search->takeNewResults())
        {
            std::cout << item.getName().toStdString() << '\n';
            ++printed;
        }
    };

    search->onFinished = [&finished] { finished = true; };
    search->start();

    while (!finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    std::cout << "found=" << printed << " searched=" << search->searched.load() << std::endl;
    search.reset();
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

    return runSearch (args);
}
