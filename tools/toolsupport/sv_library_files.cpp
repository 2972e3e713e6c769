/*
 * Vets a user's library database or tag cache before other code opens it, and reports the first
 * thing wrong as a failure that carries the path. Both checks first rule out missing, non-file and
 * unreadable paths, then look at the content. The library check asks SQLite for its tables and
 * then its version. The tag cache check parses the XML, in whole or just its outer element. They
 * share no state and can be called in any order.
 */
#include "sv_library_files.h"

#include <database/local_sample_database_schema.h>
#include <foundation/sv_bounded_xml_reader.h>

#include <sqlite3.h>

namespace svtools
{

juce::Result checkLibraryFile (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (!file.existsAsFile())
        return juce::Result::fail ((file.isDirectory() ? "not a file: " : "no such file: ") + path);

    if (!file.hasReadAccess() || juce::FileInputStream (file).failedToOpen())
        return juce::Result::fail ("cannot read " + path);

    sqlite3* handle = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is not created. SQLite reads the content lazily,
    // so a plain text file still opens here and fails at the first query.
    const auto opened = sqlite3_open_v2 (path.toRawUTF8(), &handle, SQLITE_OPEN_READONLY, nullptr);
    auto result = juce::Result::ok();

    const auto queryInteger = [&handle] (const char* sql, juce::int64& value)
    {
        sqlite3_stmt* statement = nullptr;
        auto ok = sqlite3_prepare_v2 (handle, sql, -1, &statement, nullptr) == SQLITE_OK &&
                  sqlite3_step (statement) == SQLITE_ROW;

        if (ok)
            value = sqlite3_column_int64 (statement, 0);

        // Also reached when the prepare failed; statement is then null, which SQLite ignores.
        sqlite3_finalize (statement);
        return ok;
    };

    juce::int64 numTables = 0, version = 0;

    if (opened != SQLITE_OK)
    {
        result = juce::Result::fail ("cannot open " + path + ": " + juce::String (sqlite3_errstr (opened)));
    }
    else if (!queryInteger (
                 "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                 "('CLOUDITEMS', 'TagIdMap', 'AssignedTags', 'AttributeIdMap', 'AssignedAttributes')",
                 numTables))
    {
        result =
            juce::Result::fail ("not a library database (not an SQLite database, or unreadable): " + path);
    }
    else if (numTables != 5)
    {
        // SQLite takes a zero-byte file for an empty database, so it ends here with a count of 0.
        // The names must match in case as well.
        result = juce::Result::fail ("not a library database (its tables are missing): " + path);
    }
    else if (!queryInteger ("PRAGMA user_version", version) || version != currentLocalLibraryVersion)
    {
        result =
            juce::Result::fail ("the library " + path + " has version " + juce::String (version) +
                                "; this program reads version " + juce::String (currentLocalLibraryVersion));
    }

    // SQLite can hand back a handle even when opening fails, so the branches above set result
    // instead of returning, and this close runs for them all.
    sqlite3_close_v2 (handle);
    return result;
}

juce::Result checkTagCacheFile (const juce::File& file, TagCacheCheck extent)
{
    const auto path = file.getFullPathName();

    if (!file.existsAsFile())
        return juce::Result::fail ((file.isDirectory() ? "not a file: " : "no such file: ") + path);

    if (!file.hasReadAccess() || juce::FileInputStream (file).failedToOpen())
        return juce::Result::fail ("cannot read " + path);

    // Read within the limits the application reads the same file with, so that a file the
    // program would refuse is refused here too. The outer element alone is parsed from a text
    // that has passed the same check: JUCE's parser would otherwise expand the entities its
    // tag refers to without bound, and read external ones from other files.
    std::unique_ptr<juce::XmlElement> xml;

    if (extent == TagCacheCheck::wholeFile)
    {
        xml = readBoundedXml (file);
    }
    else if (file.getSize() <= XmlReadLimits().maxBytes)
    {
        const auto text = file.loadFileAsString();

        if (checkXmlWithinLimits (text).wasOk())
            xml = juce::XmlDocument (text).getDocumentElement (true);
    }

    // xml is still null here if the file was too large, broke a limit or did not parse; these
    // cases share one message with a wrong outer tag.
    if (xml == nullptr || !xml->hasTagName ("cache"))
        return juce::Result::fail ("not a tag cache file: " + path);

    return juce::Result::ok();
}

} // namespace svtools
