/*
 * Runs one SQL query through the plain SQLite C interface and turns its rows into uuid and name
 * pairs. The call opens its own connection, prepares, binds, steps and closes, so nothing is kept
 * between calls. Errors are gathered in one result, and the statement and handle are released at a
 * single place at the end.
 */
#include "sv_reference_query.h"

#include <sqlite3.h>

namespace svtools
{

juce::Result runReferenceQuery (const juce::File& databaseFile, const juce::String& sql,
                                const juce::Array<juce::var>& values, std::vector<ReferenceRow>& rows)
{
    rows.clear();

    sqlite3* handle = nullptr;
    const auto path = databaseFile.getFullPathName();
    const auto opened = sqlite3_open_v2 (path.toRawUTF8(), &handle, SQLITE_OPEN_READONLY, nullptr);

    if (opened != SQLITE_OK)
    {
        // SQLite can hand out a handle even when opening fails, and it has to be closed too. The
        // message comes from the code, not from the closed handle.
        sqlite3_close_v2 (handle);
        return juce::Result::fail ("cannot open " + path + ": " + sqlite3_errstr (opened));
    }

    sqlite3_stmt* statement = nullptr;
    auto result = juce::Result::ok();

    if (sqlite3_prepare_v2 (handle, sql.toRawUTF8(), -1, &statement, nullptr) != SQLITE_OK)
    {
        result = juce::Result::fail ("cannot prepare the reference query: " +
                                     juce::String::fromUTF8 (sqlite3_errmsg (handle)));
    }
    else
    {
        for (int i = 0; i < values.size(); ++i)
        {
            // SQLite numbers parameters from 1, hence i + 1. SQLITE_TRANSIENT makes it copy the
            // bytes, which the text branch needs because its temporary string is gone before the
            // first step.
            const auto& value = values.getReference (i);

            if (const auto* block = value.getBinaryData())
                sqlite3_bind_blob (statement, i + 1, block->getData(), (int)block->getSize(),
                                   SQLITE_TRANSIENT);
            else if (value.isInt() || value.isInt64() || value.isBool())
                sqlite3_bind_int64 (statement, i + 1, (juce::int64)value);
            else if (value.isDouble())
                sqlite3_bind_double (statement, i + 1, (double)value);
            else
                sqlite3_bind_text (statement, i + 1, value.toString().toRawUTF8(), -1, SQLITE_TRANSIENT);
        }

        int rc = SQLITE_ROW;

        while ((rc = sqlite3_step (statement)) == SQLITE_ROW)
        {
            ReferenceRow row;

            // A value of any other size leaves the row's uuid null.
            if (sqlite3_column_bytes (statement, 0) == 16)
                row.uuid = juce::Uuid (static_cast<const juce::uint8*> (sqlite3_column_blob (statement, 0)));

            row.name =
                juce::String::fromUTF8 (reinterpret_cast<const char*> (sqlite3_column_text (statement, 1)));
            rows.push_back (row);
        }

        // Rows read before the failure stay in the list, so the result has to be checked first.
        if (rc != SQLITE_DONE)
            result = juce::Result::fail ("the reference query failed: " +
                                         juce::String::fromUTF8 (sqlite3_errmsg (handle)));
    }

    // Finalizing a null statement does nothing, so this also serves a failed prepare.
    sqlite3_finalize (statement);
    sqlite3_close_v2 (handle);
    return result;
}

juce::String toJsonList (const std::vector<juce::int64>& ids)
{
    juce::StringArray texts;

    for (auto id : ids)
        texts.add (juce::String (id));

    return "[" + texts.joinIntoString (",") + "]";
}

} // namespace svtools
