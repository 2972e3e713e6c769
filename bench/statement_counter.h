#pragma once

#include <database/local_sample_database.h>

#include <juce_core/juce_core.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

namespace svbench
{

/**
    Counts the SQL statements that the calling thread's connection to the library database
    starts, while the counter lives, with SQLite's statement trace.

    Each thread has a connection of its own (the message thread shares one), so a counter made on
    the thread that runs the benchmark sees that thread's statements only, not those of the
    database's own workers.

    With SONIVAULT_BENCH_STATEMENTS=1 in the environment it also counts the statements by their
    SQL text, and printBreakdown() writes that table to stderr: which reads a row of a
    benchmark runs, and how often.
*/
class StatementCounter
{
public:
    explicit StatementCounter (LocalSampleDatabase& database)
        : handle (database.getDb().getConnection()->getHandle())
    {
        sqlite3_trace_v2 (handle, SQLITE_TRACE_STMT, &StatementCounter::traced, this);
    }

    ~StatementCounter() { sqlite3_trace_v2 (handle, 0, nullptr, nullptr); }

    /** Writes the statements by SQL text, most frequent first, each count divided by `per`
        (steps, installs). Nothing unless SONIVAULT_BENCH_STATEMENTS=1.
    */
    void printBreakdown (const juce::String& title, double per) const
    {
        if (!breakdownWanted)
            return;

        std::multimap<juce::int64, std::string, std::greater<>> ordered;

        for (const auto& [text, n] : byText)
            ordered.emplace (n, text);

        std::fprintf (stderr, "statements of %s (per %s):\n", title.toRawUTF8(), per == 1.0 ? "run" : "step");

        for (const auto& [n, text] : ordered)
            std::fprintf (stderr, "  %8.1f  %s\n", (double)n / per, text.substr (0, 160).c_str());
    }

    juce::int64 count = 0;

private:
    sqlite3* handle;
    const bool breakdownWanted = []
    {
        const auto* wanted = std::getenv ("SONIVAULT_BENCH_STATEMENTS");
        return wanted != nullptr && std::string (wanted) == "1";
    }();
    std::map<std::string, juce::int64> byText;

    static int traced (unsigned, void* context, void*, void* text)
    {
        // Statements run by triggers come as "-- ..." comments: they are part of the statement
        // that fired them.
        const auto* sql = static_cast<const char*> (text);

        if (sql == nullptr || sql[0] != '-' || sql[1] != '-')
        {
            auto& counter = *static_cast<StatementCounter*> (context);
            ++counter.count;

            if (counter.breakdownWanted && sql != nullptr)
                ++counter.byText[sql];
        }

        return 0;
    }

    JUCE_DECLARE_NON_COPYABLE (StatementCounter)
};

} // namespace svbench
