#pragma once

// What the request tests of the cloud client read and script the same way: faults for the
// stand-in service, the client's api.log, the request the stand-in recorded last, and a fixture
// for requests that also write usage events.

#include "api_test_server.h"

#include <foundation/z_crash_submitter.h>

namespace svapitest
{
//==============================================================================
/** A fault of the stand-in service (as its control route takes it) for one path; `rest` is
    the JSON members after the path, e.g. R"("kind":"drop")".
*/
inline juce::String faultJson (const juce::String& path, const juce::String& rest)
{
    return "{\"path\":" + juce::JSON::toString (path) + "," + rest + "}";
}

/** The next `count` requests of a path are answered with this status and body. */
inline juce::String statusFault (const juce::String& path, int status, const juce::String& body = {},
                                 int count = 1)
{
    return faultJson (path, "\"kind\":\"status\",\"status\":" + juce::String (status) + ",\"count\":" +
                                juce::String (count) + ",\"body\":" + juce::JSON::toString (body));
}

/** The next `count` requests of a path have their connections closed without an answer. */
inline juce::String dropFault (const juce::String& path, int count = 1)
{
    return faultJson (path, "\"kind\":\"drop\",\"count\":" + juce::String (count));
}

//==============================================================================
/** The lines the client's API log gains from the moment this is made. */
class NewLogLines
{
public:
    explicit NewLogLines (GenericApi& apiToWatch) : api (apiToWatch), start (api.getLogFile().getSize()) {}

    /** The new text as written, times included. */
    juce::String text() const
    {
        if (auto in = api.getLogFile().createInputStream())
        {
            in->setPosition (start);
            return in->readEntireStreamAsString();
        }

        return {};
    }

    /** The new lines without their times. */
    juce::StringArray get() const
    {
        juce::StringArray lines;
        lines.addLines (text());
        lines.removeEmptyStrings();

        for (auto& line : lines)
            line = line.fromFirstOccurrenceOf (" ", false, false);

        return lines;
    }

    /** True when a new line (without its time) is this one. */
    bool contains (const juce::String& line) const { return get().contains (line); }

    /** Like contains(), but blanks at the ends of the lines do not count. */
    bool hasLine (const juce::String& line) const
    {
        for (auto& l : get())
            if (l.trimEnd() == line.trimEnd())
                return true;

        return false;
    }

    /** The addresses of the requests sent, in order, with their own parameters. */
    juce::StringArray requests() const
    {
        juce::StringArray lines, result;
        lines.addLines (text());

        for (auto& line : lines)
            if (line.contains ("open_duration="))
                result.add (line.fromFirstOccurrenceOf (": ", false, false)
                                .upToFirstOccurrenceOf (" ", false, false));

        return result;
    }

    /** The attempt lines: one per request sent. */
    int requestsSent() const
    {
        int count = 0;

        for (auto& line : get())
            count += line.contains ("open_duration=") ? 1 : 0;

        return count;
    }

    juce::StringArray errors() const
    {
        juce::StringArray result;

        for (auto& line : get())
            if (line.startsWith ("ERR: "))
                result.add (line);

        return result;
    }

private:
    GenericApi& api;
    const juce::int64 start;
};

/** The api.log attempt lines of requests to a path (the text after the time stamp). */
inline juce::StringArray attemptLines (GenericApi& api, const juce::String& path)
{
    juce::StringArray result;

    for (const auto& line : svtest::readLines (api.getLogFile()))
        if ((line.contains (path + "?") || line.contains (path + " ")) && line.contains ("open_duration="))
            result.add (line.fromFirstOccurrenceOf (" ", false, false));

    return result;
}

//==============================================================================
/** The test account's state as the stand-in saved it. */
inline juce::ValueTree storedState (const ApiTestServer& server)
{
    const std::string name (user);
    const auto file =
        (server.data / "state")
            .getChildFile ("state_" + juce::String::toHexString (name.data(), (int)name.size(), 0) + ".xml");

    if (auto xml = juce::parseXML (file))
        return juce::ValueTree::fromXml (*xml);

    return {};
}

/** Drops the service's bookkeeping of a record: its change counter and time. The service counts
    every accepted request, a repeated one too; what the record holds is what must not change.
*/
inline void removeBookkeeping (juce::ValueTree tree)
{
    tree.removeProperty ("version", nullptr);
    tree.removeProperty ("updated_at", nullptr);

    for (auto child : tree)
        removeBookkeeping (child);
}

/** The stand-in's saved records of the test account as text, without the record of the last
    request and without bookkeeping: two services that were sent the same edits compare equal.
*/
inline juce::String serviceRecords (const ApiTestServer& server)
{
    auto state = storedState (server).createCopy();
    state.removeChild (state.getChildWithName ("last_request"), nullptr);
    removeBookkeeping (state);

    if (auto xml = state.createXml())
        return xml->toString();

    return {};
}

/** What the stand-in recorded of the last request that changed its state. */
struct RecordedRequest
{
    juce::String method, path;
    juce::StringArray names, values; // in the order sent, without the client's own

    juce::StringArray valuesOf (const juce::String& name) const
    {
        juce::StringArray result;

        for (int i = 0; i < names.size(); ++i)
            if (names[i] == name)
                result.add (values[i]);

        return result;
    }
};

inline RecordedRequest lastRequest (const ApiTestServer& server)
{
    RecordedRequest request;
    const auto record = storedState (server).getChildWithName ("last_request");
    request.method = record["method"];
    request.path = record["path"];

    for (auto parameter : record)
    {
        if (parameter["name"].toString().startsWith ("sv_client_"))
            continue;

        request.names.add (parameter["name"]);
        request.values.add (parameter["value"]);
    }

    return request;
}

//==============================================================================
/** A test with a client of the stand-in service, signed in as the test account. */
class SignedInTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (client.signIn()); }

    SonivaultApi& api() { return *client.api; }
    ApiTestServer& server() { return client.server; }

    SignedInClient client;
};

//==============================================================================
/** The usage-event records written to a folder so far, from their criticality on; pending
    entries are flushed first so the records of the code just run are included.
*/
inline juce::StringArray usageEvents (const svtest::TempFolder& folder)
{
    EXPECT_TRUE (SvAnalyticsManager::flushPendingEntries (20000));
    juce::StringArray records;

    for (const auto& line : svtest::readLines (folder / "app.log"))
        records.add (line.fromFirstOccurrenceOf (";; criticality=", false, false));

    return records;
}

//==============================================================================
/**
    A signed-in client that starts each test with an empty api.log and writes its usage events
    to a folder of the test's own, for the requests whose outcome is also an event.
*/
class SignedInWithEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zel::getUserAppDataFolder().getChildFile ("api.log").deleteFile();
        analytics = std::make_unique<SvAnalyticsManager> (analyticsFolder.get(), "Sonivault");
        ASSERT_TRUE (client.signIn());
    }

    void TearDown() override { svtest::deliverPendingMessages(); }

    SonivaultApi& api() { return *client.api; }

    juce::StringArray attemptLines (const juce::String& path)
    {
        return svapitest::attemptLines (api(), path);
    }

    int requestsTo (const juce::String& path) { return client.server.countRequests (path.toStdString()); }

    /** The same once at least `expected` are counted: the stand-in logs a request just after its
        answer has gone out, so the one that returned last may not be counted yet.
    */
    int requestsTo (const juce::String& path, int expected)
    {
        svtest::pumpMessagesUntil ([&] { return requestsTo (path) >= expected; });
        return requestsTo (path);
    }

    /** How many requests of any kind the stand-in has answered. */
    size_t serverRequests() { return client.server.requestCount(); }

    /** The usage-event records written so far, from their criticality on. */
    juce::StringArray events() { return usageEvents (analyticsFolder); }

    svtest::RecordingNotify notify;
    svtest::TempFolder analyticsFolder, files;
    std::unique_ptr<SvAnalyticsManager> analytics;
    SignedInClient client;
};
} // namespace svapitest
