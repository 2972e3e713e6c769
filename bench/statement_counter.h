#pragma once

#include <database/local_sample_database.h>

#include <juce_core/juce_core.h>
#include <sqlite3.h>

namespace svbench
{

/**
    Counts the SQL statements that the calling thread's connection to the library database
    starts, while the counter lives, with SQLite's statement trace.

    Each thread has a connection of its own (the message thread shares one), so a counter made on
    the thread that runs the benchmark sees that thread's statements only, not those of the
    database's own workers.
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

    juce::int64 count = 0;

private:
    sqlite3* handle;

    static int traced (unsigned, void* context, void*, void* text)
    {
        // Statements run by triggers come as "-- ..." comments: they are part of the statement
        // that fired them.
        const auto* sql = static_cast<const char*> (text);

        if (sql == nullptr || sql[0] != '-' || sql[1] != '-')
            ++static_cast<StatementCounter*> (context)->count;

        return 0;
    }

    JUCE_DECLARE_NON_COPYABLE (StatementCounter)
};

} // namespace svbench
