// sonivault-search: runs the application's own database search over a library file and prints
// what it finds, for checking search texts and libraries outside the application.
//
//   sonivault-search --db <local.db> [--tags <tags.cache>] [--random-seed N] [--] <search text>
//   sonivault-search --store [--max N] [--seed N] [--] <search text>
//   sonivault-search --results [--sort ID[:desc]] [--png FILE --rows N] --db <local.db> ... <search text>
//
// With --results the search runs the way the browser's results page runs it: a results view
// over the library, optionally followed by the view's background sort by a column id, and
// the output is the list in the view's order, then the view's result text ("12 results").
// --png paints the first rows of the list under its table header into a PNG file.
//
// The library is opened the way the application opens it (LocalSampleDatabase), after checking
// that the file is a library of this version, and every connection is then made query-only, so
// the file is never changed; the folder figures, which a search never reads, are left out, so no
// count of them competes with the search. The tag catalogue is filled from a copy of the cache
// file (the catalogue writes its cache back, and the user's file must stay as it is) and never
// asks the web service. The search is the application's: a query whose free text is the search text,
// searched by BackgroundSearchDatabase with the results view's settings.
//
// With --store the application's store search (StoreBackgroundSearch) runs against the service
// of the stored server selection, signed in with the stored login: the names are printed in
// delivery order, then "found=<n> total=<t> more=<0|1>"; a failed search prints the search's
// message and exits 1.
//
// Output: the names of the matching items, one per line, in the order the search delivers them,
// then "found=<n> searched=<m>". Exit status 0 when the search ran (whether or not it found
// anything), 1 when it could not run (missing or unreadable files, a text that does not
// compile), 2 for bad arguments.

#include <api/sv_api.h>
#include <database/local_sample_database.h>
#include <foundation/sv_status_reporter.h>
#include <results/sv_filter_results_view.h>
#include <search/database_search.h>
#include <search/store_search.h>
#include <search/z_search.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>
#include <toolsupport/sv_library_files.h>

#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace
{
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

const char* const usageText =
    "usage: sonivault-search --db <local.db> [--tags <tags.cache>] [--random-seed N] [--] <search text>\n"
    "       sonivault-search --store [--max N] [--seed N] [--] <search text>\n"
    "       sonivault-search --results [--sort ID[:desc]] [--png FILE --rows N] --db <local.db>\n"
    "                        [--tags <tags.cache>] [--random-seed N] [--] <search text>\n"
    "\n"
    "Runs the application's library search over a library database and prints the names of the\n"
    "matching items, one per line, then found=<n> searched=<m>.\n"
    "With --results the search runs in a results view, as the browser's results page runs it,\n"
    "and the names are printed in the view's order, then the view's result text (\"12 results\").\n"
    "\n"
    "  --results             search through the results view\n"
    "  --sort ID[:desc]      with --results: sort the list by the column id (1 NAME, 2 BPM, ...),\n"
    "                        descending with :desc\n"
    "  --png <file>          with --results: paint the first rows under the table header into\n"
    "                        a PNG file\n"
    "  --rows <n>            the number of rows --png paints (1 to 1000)\n"
    "  --db <file>           the library database (local.db); opened read-only\n"
    "  --tags <file>         the tag catalogue's cache file (tags.cache); without it, tag terms\n"
    "                        find nothing\n"
    "  --random-seed <n>     return the results in the seeded random order\n"
    "  --store               search the store of the selected service with the stored login;\n"
    "                        prints the names in delivery order, then found=<n> total=<t> more=<0|1>\n"
    "  --max <n>             with --store: the number of results to stop after (default 50)\n"
    "  --seed <n>            with --store: the store's seeded random order\n"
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

    bool results = false;
    std::optional<int> sortColumn;
    bool sortForwards = true;
    juce::File png;
    bool hasPng = false;
    std::optional<int> rows;

    bool store = false;
    std::optional<int> maxResults;
};

/** "ID" or "ID:desc", ID a positive column id. */
bool parseSortSpec (const juce::String& text, Arguments& parsed)
{
    const auto id = text.upToFirstOccurrenceOf (":", false, false);
    const auto direction = text.fromFirstOccurrenceOf (":", false, false);

    if (id.isEmpty() || id.length() > 9 || !id.containsOnly ("0123456789") || id.getIntValue() <= 0)
        return false;

    if (text.containsChar (':') && direction != "desc")
        return false;

    parsed.sortColumn = id.getIntValue();
    parsed.sortForwards = direction.isEmpty();
    return true;
}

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

        if (arg == "--results")
        {
            parsed.results = true;
            continue;
        }

        if (arg == "--store")
        {
            parsed.store = true;
            continue;
        }

        if (arg != "--db" && arg != "--tags" && arg != "--random-seed" && arg != "--sort" && arg != "--png" &&
            arg != "--rows" && arg != "--max" && arg != "--seed")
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
        else if (arg == "--sort")
        {
            if (parsed.sortColumn.has_value())
                return juce::Result::fail ("--sort given twice");

            if (!parseSortSpec (value, parsed))
                return juce::Result::fail ("--sort needs a column id, optionally followed by :desc, not " + value);
        }
        else if (arg == "--png")
        {
            if (std::exchange (parsed.hasPng, true))
                return juce::Result::fail ("--png given twice");

            parsed.png = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (arg == "--rows")
        {
            if (parsed.rows.has_value())
                return juce::Result::fail ("--rows given twice");

            parsed.rows = parseSeed (value);

            if (!parsed.rows.has_value() || *parsed.rows < 1 || *parsed.rows > 1000)
                return juce::Result::fail ("--rows needs a number from 1 to 1000, not " + value);
        }
        else if (arg == "--max")
        {
            if (parsed.maxResults.has_value())
                return juce::Result::fail ("--max given twice");

            parsed.maxResults = parseSeed (value);

            if (!parsed.maxResults.has_value() || *parsed.maxResults < 1)
                return juce::Result::fail ("--max needs a positive whole number, not " + value);
        }
        else
        {
            if (parsed.seed.has_value())
                return juce::Result::fail (arg + " given twice");

            parsed.seed = parseSeed (value);

            if (!parsed.seed.has_value())
                return juce::Result::fail (arg + " needs a whole number, not " + value);
        }
    }

    if (parsed.showHelp)
        return juce::Result::ok();

    if (parsed.store)
    {
        if (hasDatabase || parsed.hasTags || parsed.results || parsed.sortColumn.has_value() || parsed.hasPng ||
            parsed.rows.has_value())
            return juce::Result::fail ("--store takes only --max, --seed and the search text");
    }
    else if (parsed.maxResults.has_value())
        return juce::Result::fail ("--max needs --store");

    if (!hasDatabase && !parsed.store)
        return juce::Result::fail ("--db is missing");

    if (!parsed.results && (parsed.sortColumn.has_value() || parsed.hasPng || parsed.rows.has_value()))
        return juce::Result::fail ("--sort, --png and --rows need --results");

    if (parsed.hasPng != parsed.rows.has_value())
        return juce::Result::fail ("--png and --rows go together");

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
/** Turns the message loop until the condition holds. */
void runMessagesUntil (const std::function<bool()>& condition)
{
    while (!condition())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

/** Prints the names of a batch, one per line, in writes of about 64 KB: a large search delivers
    tens of thousands at once, and the last batch is printed after the search has ended. One
    buffer of that size serves the whole batch; a text of the whole batch would take megabytes
    of fresh memory from the system for every large batch.
*/
void printNames (const std::vector<CloudItem>& items)
{
    constexpr size_t pieceBytes = 1 << 16;
    std::string lines;
    lines.reserve (pieceBytes + 1024);

    for (auto& item : items)
    {
        // What toStdString() would give: the UTF-8 text up to its end.
        lines.append (item.getName().toRawUTF8());
        lines.push_back ('\n');

        if (lines.size() >= pieceBytes)
        {
            std::cout.write (lines.data(), (std::streamsize)lines.size());
            lines.clear();
        }
    }

    std::cout.write (lines.data(), (std::streamsize)lines.size());
}

/** Starts the search, prints each result's name as it arrives, and returns how many were printed
    once the search has finished.

    With lastUseOfMessageLoop the message loop waits for the search's messages instead of
    looking for them every millisecond, and is stopped for good at the end; the program then
    runs no message loop again.
*/
juce::int64 printResultsUntilFinished (BackgroundSearch& search, bool lastUseOfMessageLoop)
{
    juce::int64 printed = 0;
    bool finished = false;

    search.onNewResults = [&search, &printed]
    {
        const auto items = search.takeNewResults();
        printNames (items);
        printed += (juce::int64)items.size();
    };

    search.onFinished = [&finished, lastUseOfMessageLoop]
    {
        finished = true;

        if (lastUseOfMessageLoop)
            juce::MessageManager::getInstance()->stopDispatchLoop();
    };

    search.start();

    if (lastUseOfMessageLoop)
        juce::MessageManager::getInstance()->runDispatchLoop();
    else
        runMessagesUntil ([&finished] { return finished; });

    return printed;
}

/** Paints the view's header and its first rows, as a user of a wide window sees them. */
bool writeResultsPicture (SvFilterResultsView& view, const juce::File& file, int rows)
{
    auto& table = view.getTable();
    view.setSize (view.getWidth(), table.getHeaderHeight() + rows * table.getRowHeight());
    table.updateContent();

    const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

/** The search as the results page runs it; the list in the view's order, then its result text. */
int runResultsView (const Arguments& args, LocalSampleDatabase& database, svsdk::TagManager& tags,
                    svsdk::SearchQuery& query)
{
    SystemContext services;
    services.tagManager = &tags;
    services.localDatabase = &database;

    PageSearchContext context;
    context.database = &database;
    context.pageKind = PageSearchContext::searchPage;
    context.query = &query;

    SvFilterResultsView::Options options;
    options.randomSeed = (juce::uint32)args.seed.value_or (0);

    // Wider than the compact layout's limit: the header shows its full single-row layout.
    auto view = std::make_unique<SvFilterResultsView> (services, context, 600, options);
    view->setSize (1200, 600);

    view->runSearch (false, false, false);
    runMessagesUntil ([&view] { return !view->isSearchRunning(); });

    if (args.sortColumn.has_value())
    {
        view->sortOrderChanged (*args.sortColumn, args.sortForwards);
        runMessagesUntil ([&view] { return view->getCurrentSorter() == nullptr; });
    }

    printNames (view->getResults());

    std::cout << view->getResultText().toStdString() << std::endl;

    if (args.hasPng && !writeResultsPicture (*view, args.png, *args.rows))
        return failWith ("cannot write " + args.png.getFullPathName());

    return 0;
}

//==============================================================================
int runSearch (const Arguments& args)
{
    if (auto checked = svtools::checkLibraryFile (args.database); checked.failed())
        return failWith (checked.getErrorMessage());

    // Only a text that names tags reads the catalogue; for any other the file's outer element
    // is enough to tell a wrong file.
    if (args.hasTags)
        if (auto checked = svtools::checkTagCacheFile (args.tags, namesTags (args.text)
                                                                      ? svtools::TagCacheCheck::wholeFile
                                                                      : svtools::TagCacheCheck::rootElement);
            checked.failed())
            return failWith (checked.getErrorMessage());

    // The options store exists before any other thread reads it (the search reads it too).
    auto& options = *zel::getAppOptions();
    const svtools::ScratchFolder scratch ("sonivault-search");

    LocalSampleDatabase database (args.database, {}, nullptr, false, nullptr, nullptr,
                                  LocalSampleDatabase::FolderFigures::leftOut);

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

    // The catalogue starts a download thread, which here only waits for a service that never
    // comes and must be stopped again at the end. Only the tag terms ask a search for the
    // catalogue, so a text without them is searched without one; the results view always has it.
    svtools::OfflineTagService noService;
    std::unique_ptr<svsdk::TagManager> tags;

    if (args.results || namesTags (args.text))
        tags = std::make_unique<svsdk::TagManager> (noService, tagCache, nullptr);

    svsdk::SearchQuery query (nullptr, tags.get());
    query.setProperty (svsdk::Ids::string, args.text);

    // The search treats a text that does not compile as one that finds nothing; here it is an
    // error, so compile a copy first.
    if (!ZSearchString::fromSearchQuery (query, tags.get(), nullptr)->compile (nullptr, &database))
        return failWith ("the search text does not compile: " + args.text);

    if (args.results)
        return runResultsView (args, database, *tags, query);

    // As the results view searches: hidden items only when the user shows them, no folders.
    const auto hiddenItemsMode = (bool)options.getValue (SettingsKeys::show_hidden_items_in_library)
                                     ? HiddenItemsMode::includeHidden
                                     : HiddenItemsMode::excludeHidden;

    auto expression = ZSearchString::fromSearchQuery (query, tags.get(), nullptr);
    auto search = std::make_unique<BackgroundSearchDatabase> (database, std::move (expression),
                                                              args.seed.has_value(), hiddenItemsMode, false);

    if (args.seed.has_value())
        search->setSeed (*args.seed);

    const auto printed = printResultsUntilFinished (*search, true);

    std::cout << "found=" << printed << " searched=" << search->searched.load() << std::endl;
    search.reset();
    return 0;
}
//==============================================================================
/** A status reporter that writes the client's error reports to stderr. */
struct ToolStatusReporter : public SvStatusReporter
{
    struct SilentItem : public Item
    {
        void setText (const juce::String&) override {}
        void setTextAndProgress (const juce::String&, double) override {}
        void hide() override {}
    };

    std::unique_ptr<Item> createItem() override { return std::make_unique<SilentItem>(); }

    void reportError (const juce::String& title, const juce::String& details) override
    {
        std::cerr << "sonivault-search: " << title.toStdString() << ": " << details.toStdString() << "\n";
    }
};

/** The real store search against the selected service, signed in with the stored login. */
int runStoreSearch (const Arguments& args)
{
    // The options store (service selection, stored login) exists before the client reads it.
    zel::getAppOptions();

    ToolStatusReporter status;
    SonivaultApi api (status);
    api.loginWithStoredCredentials();
    runMessagesUntil ([&api] { return api.isReady(); });

    // An in-memory store results database, as the results page keeps one.
    LocalSampleDatabase storeItems (juce::File(), juce::File(), nullptr, false, nullptr, nullptr);

    svsdk::SearchQuery query (nullptr, nullptr);
    query.setProperty (svsdk::Ids::string, args.text);

    juce::String failure;
    auto search = std::make_unique<StoreBackgroundSearch> (
        api, nullptr, storeItems, query, args.maxResults.value_or (50), args.seed.has_value(),
        [&failure] (const juce::String& message) { failure = message; });

    if (args.seed.has_value())
        search->setSeed (*args.seed);

    const auto printed = printResultsUntilFinished (*search, false);

    const auto total = search->getResultCount();
    const auto more = search->canFetchMore();
    search.reset();

    if (failure.isNotEmpty())
        return failWith (failure);

    std::cout << "found=" << printed << " total=" << total << " more=" << (more ? 1 : 0) << std::endl;
    return 0;
}
} // namespace

//==============================================================================
int main (int argc, char** argv)
{
#if defined(__GLIBC__)
    // A large search makes its items on the search threads, in heaps of their own, and glibc
    // grows such a heap by the few pages each allocation needs: thousands of mprotect calls,
    // each of which locks the process's memory map against the other threads' page faults.
    // Growing by 16 MB at a time takes a handful.
    mallopt (M_TOP_PAD, 16 << 20);
#endif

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

    if (args.store)
        return runStoreSearch (args);

    return runSearch (args);
}
