#include "api_test_helpers.h"

#include <juce_cryptography/juce_cryptography.h>

using namespace svapitest;

namespace
{
// Used for three things: queueing faults, counting the service's log lines and finding attempt
// lines in the client's log. The text therefore has to be the exact route, without host or
// parameters.
const juce::String waveformPath ("/api/cloud_data/waveform.xml");
const juce::String uploadPath ("/api/cloud_data.xml");

/** A hash the service does not know. */
juce::String unknownSha (int i)
{
    // The number is part of the hashed text, so each index gives its own well-formed hash, which
    // no test here has uploaded.
    return juce::SHA256 (juce::String ("unknown " + juce::String (i)).toUTF8()).toHexString();
}
} // namespace

//==============================================================================
class CloudDataRequestsTest : public SignedInWithEventsTest
{
protected:
    /** Writes a file and uploads it; answers the sha of its content. */
    juce::String upload (const juce::String& name, const juce::String& text)
    {
        // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
        // value. After a failed upload the sha is still returned, and the caller's own checks fail
        // next.
        const auto file = files / name;
        EXPECT_TRUE (file.replaceWithText (text));
        EXPECT_EQ (api().uploadCloudData ("not used", file.getFullPathName()), ServerOutcome::success);
        // Computed from the file on disk, not taken from the upload's answer, so later lookups by
        // this sha also show that the bytes arrived unchanged.
        return juce::SHA256 (file).toHexString();
    }

    /** What the service says it received for a sha: the answer of its cloud data route. */
    std::unique_ptr<juce::XmlElement> received (const juce::String& sha)
    {
        // requestXml needs somewhere to put the status, but it is not passed on. Callers only look
        // at the document.
        int status = 0;
        return api().requestXml (api().apiUrl ("/api/cloud_data/" + sha + ".xml"), false, status, nullptr,
                                 "GET");
    }
};

//==============================================================================
TEST_F (CloudDataRequestsTest, AnUploadSendsTheFileUnderItsOwnNameAndThenExists)
{
    // Two levels of folder make a path sent by mistake visible in the recorded file name.
    const auto folder = (files / "deep").getChildFile ("folders");
    ASSERT_TRUE (folder.createDirectory());

    for (const juce::String name : {"kick.wav", "My Sample 01 (take 2).wav"})
    {
        SCOPED_TRACE (name);
        const auto file = folder.getChildFile (name);
        // The name is part of the content, so the second file has a sha of its own and the check
        // before its upload cannot find the first file's data.
        ASSERT_TRUE (file.replaceWithText ("content of " + name));
        const auto sha = juce::SHA256 (file).toHexString();

        EXPECT_EQ (api().cloudDataExists (sha).exists, false);

        // The first argument deliberately differs from the file's name: the recorded name below
        // must come from the path.
        ASSERT_EQ (api().uploadCloudData ("ignored", file.getFullPathName()), ServerOutcome::success);

        const auto info = received (sha);
        ASSERT_NE (info, nullptr);
        EXPECT_EQ (info->getChildElementAllSubText ("filename", {}), name) << "no folder, blanks unchanged";
        EXPECT_EQ (info->getChildElementAllSubText ("size", {}), juce::String (file.getSize()));
        EXPECT_EQ (info->getChildElementAllSubText ("content_type", {}), "application/octet-stream");

        const auto answer = api().cloudDataExists (sha);
        EXPECT_EQ (answer.outcome, ServerOutcome::success);
        EXPECT_TRUE (answer.exists);
    }
}

TEST_F (CloudDataRequestsTest, MissingFilesAreRejectedWithoutSending)
{
    const auto aFolder = files / "a folder";
    ASSERT_TRUE (aFolder.createDirectory());

    // An empty path, an absent file, an existing folder and a path that is not absolute. All four
    // must be refused before anything is sent.
    const juce::StringArray paths{"", (files / "missing.wav").getFullPathName(), aFolder.getFullPathName(),
                                  "relative.wav"};

    for (const auto& path : paths)
        EXPECT_EQ (api().uploadCloudData ({}, path), ServerOutcome::rejected) << path;

    EXPECT_EQ (requestsTo (uploadPath), 0);

    const auto log = svtest::readLines (api().getLogFile());
    // events() flushes the pending entries first, so the records of all four calls are in this one
    // snapshot.
    const auto records = events();

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path);
        int logLines = 0, warnings = 0;

        for (const auto& line : log)
            if (line.fromFirstOccurrenceOf (" ", false, false) == "upload of nonexistent file: " + path)
                ++logLines;

        EXPECT_EQ (logLines, 1) << "one line, without a level prefix";

        // The match runs from the message to the end of the record, so the empty path counts only
        // a record that ends right after "filename=".
        for (const auto& record : records)
            if (record.startsWith ("WARNING") &&
                record.endsWith ("message=Tried to upload a nonexistent file to the server ;; filename=" +
                                 path))
                ++warnings;

        EXPECT_EQ (warnings, 1);
    }

    // Offline: nothing is sent and nothing is reported, not even a missing file.
    api().loginState = GenericApi::offline;
    const auto file = files / "present.wav";
    ASSERT_TRUE (file.replaceWithText ("present"));
    // A file that exists and one that doesn't give the same outcome here: the login state decides
    // before the file is looked at.
    EXPECT_EQ (api().uploadCloudData ({}, file.getFullPathName()), ServerOutcome::noConnection);
    EXPECT_EQ (api().uploadCloudData ({}, "/nowhere/at/all.wav"), ServerOutcome::noConnection);
    api().loginState = GenericApi::loggedIn;

    // Reads the events again on each call, so that records written by the offline uploads would be
    // counted too.
    const auto missingFileRecords = [this]
    {
        int count = 0;

        for (const auto& record : events())
            if (record.contains ("Tried to upload a nonexistent file"))
                ++count;

        return count;
    };

    EXPECT_EQ (requestsTo (uploadPath), 0);
    // Still four, one for each rejected path above; a report from the offline call with the
    // missing file would make it five.
    EXPECT_EQ (missingFileRecords(), paths.size());

    // A refusal by the service is its outcome.
    client.server.setFault (statusFault (uploadPath, 413, "too large"));
    EXPECT_EQ (api().uploadCloudData ({}, file.getFullPathName()), ServerOutcome::rejected);
}

TEST_F (CloudDataRequestsTest, ExistenceIsReadFromTheWholeBody)
{
    // The content really exists, so the service's normal answer is true and each false below is
    // due to the fault.
    const auto sha = upload ("known.wav", "known content");
    const auto route = "/api/cloud_data/" + sha + "/exists.xml";

    struct Case
    {
        juce::String fault;
        int outcome;
        bool exists;
    };

    // Only lower-case "true" counts: "TRUE" and "True" are successful answers meaning false. The
    // root element's name does not matter, and a 500 gives false even when its body says true.
    const std::vector<Case> cases{
        {statusFault (route, 200, "false"), ServerOutcome::success, false},
        {statusFault (route, 200, "TRUE"), ServerOutcome::success, false},
        {statusFault (route, 200, "<cloud_data><exists>True</exists></cloud_data>"), ServerOutcome::success,
         false},
        {statusFault (route, 200, "<answer><exists>true</exists></answer>"), ServerOutcome::success, true},
        {statusFault (route, 500, "true"), ServerOutcome::failed, false},
        {dropFault (route), ServerOutcome::noConnection, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fault);
        // Each fault covers one request. A second attempt after the drop would get the normal
        // answer, true, so noConnection also shows that there was none.
        client.server.setFault (c.fault);
        const auto answer = api().cloudDataExists (sha);
        EXPECT_EQ (answer.outcome, c.outcome);
        EXPECT_EQ (answer.exists, c.exists);
    }

    // Asked in every login state.
    api().loginState = GenericApi::offline;
    const auto answer = api().cloudDataExists (sha);
    api().loginState = GenericApi::loggedIn;
    EXPECT_EQ (answer.outcome, ServerOutcome::success);
    EXPECT_TRUE (answer.exists);

    // A hash that is not a plain name cannot lead the request to another route.
    const auto before = serverRequests();

    for (const auto* bad : {"../../../oauth/token?x=", "a/b", ""})
    {
        const auto refused = api().cloudDataExists (bad);
        EXPECT_EQ (refused.outcome, ServerOutcome::rejected) << bad;
        EXPECT_FALSE (refused.exists);
    }

    // Counts requests to any path, because a misdirected one would not be logged under the
    // existence route.
    EXPECT_EQ (serverRequests(), before);
}

//==============================================================================
TEST_F (CloudDataRequestsTest, OneWaveform)
{
    const auto sha = upload ("wave.wav", "a waveform's worth of bytes");
    const auto known = received (sha);
    ASSERT_NE (known, nullptr);

    juce::String waveform ("before");
    ASSERT_EQ (api().getWaveform (sha, waveform), ServerOutcome::success);
    EXPECT_TRUE (waveform.isNotEmpty());
    EXPECT_NE (waveform, "before");

    // The fixture deleted the log before sign-in, so the single line expected is that of the call
    // above.
    const auto lines = attemptLines (waveformPath);
    ASSERT_EQ (lines.size(), 1);
    // %5B and %5D are the encoded brackets of cloud_data[sha]. The batch request adds an empty
    // pair, cloud_data[sha][].
    EXPECT_TRUE (lines[0].contains (waveformPath + "?cloud_data%5Bsha%5D=" + sha + " GET ")) << lines[0];

    // The same entry as the batch request gives.
    std::vector<GenericApi::WaveformInfo> entries;
    ASSERT_EQ (api().getWaveforms ({sha}, &entries), ServerOutcome::success);
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].waveform, waveform);
    EXPECT_EQ (entries[0].fingerprint, known->getChildElementAllSubText ("fingerprint", {}));

    struct Case
    {
        juce::String fault;
        int outcome;
        juce::String waveform;
    };

    // A 404 empties the waveform even when its body holds one, while a 503 or a dropped connection
    // leaves it alone. With status 200, a document needs cloud_data directly below the root,
    // though not as first child; without it the answer is rejected. An empty cloud_data empties
    // the text, nested text is joined (1, 2 and 3 give "123"), and an empty body is a success that
    // changes nothing.
    const std::vector<Case> cases{
        {statusFault (waveformPath, 404, "<cloud_data><waveform>1,2</waveform></cloud_data>"),
         ServerOutcome::failed, ""},
        {statusFault (waveformPath, 200, "<r><other><waveform>9</waveform></other></r>"),
         ServerOutcome::rejected, "kept"},
        {statusFault (waveformPath, 200, "<r><cloud_data/></r>"), ServerOutcome::success, ""},
        {statusFault (waveformPath, 200,
                      "<r><x/><cloud_data><waveform>1<b>2</b>3</waveform></cloud_data></r>"),
         ServerOutcome::success, "123"},
        {statusFault (waveformPath, 200, ""), ServerOutcome::success, "kept"},
        {statusFault (waveformPath, 503, "busy"), ServerOutcome::failed, "kept"},
        {dropFault (waveformPath), ServerOutcome::noConnection, "kept"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fault);
        client.server.setFault (c.fault);
        waveform = "kept";
        EXPECT_EQ (api().getWaveform (sha, waveform), c.outcome);
        EXPECT_EQ (waveform, c.waveform);
    }

    waveform = "kept";
    EXPECT_EQ (api().getWaveform (unknownSha (1), waveform), ServerOutcome::failed)
        << "the service's own 404";
    EXPECT_EQ (waveform, "");

    const auto before = requestsTo (waveformPath);
    api().loginState = GenericApi::offline;
    waveform = "kept";
    EXPECT_EQ (api().getWaveform (sha, waveform), ServerOutcome::noConnection);
    api().loginState = GenericApi::loggedIn;
    EXPECT_EQ (waveform, "kept");
    EXPECT_EQ (requestsTo (waveformPath), before);
}

TEST_F (CloudDataRequestsTest, ManyWaveformsAreAskedForInBatchesOf45)
{
    const auto first = upload ("first.wav", "first content");
    const auto last = upload ("last.wav", "last content");

    // Known hashes sit only at the two ends, so an entry for the last one proves that the final
    // batch was sent and read.
    const auto makeList = [&] (int size)
    {
        juce::StringArray shas;

        for (int i = 0; i < size; ++i)
            shas.add (i == 0 ? first : i == size - 1 ? last : unknownSha (i));

        return shas;
    };

    struct Case
    {
        int size;
        int requests;
    };

    // 45 hashes fill one batch, 46 make 45 + 1, and 100 make 45 + 45 + 10.
    for (const auto& c : {Case{45, 1}, Case{46, 2}, Case{100, 3}})
    {
        SCOPED_TRACE (c.size);
        const auto before = requestsTo (waveformPath);

        // Starts with one blank entry. Unknown hashes add nothing, so the two known ones bring the
        // size to three for every list length.
        std::vector<GenericApi::WaveformInfo> entries (1);
        ASSERT_EQ (api().getWaveforms (makeList (c.size), &entries), ServerOutcome::success);
        EXPECT_EQ (requestsTo (waveformPath, before + c.requests) - before, c.requests);

        ASSERT_EQ (entries.size(), 3u) << "appended after what was there";
        EXPECT_EQ (entries[0].fingerprint, "");
        EXPECT_EQ (entries[1].fingerprint, received (first)->getChildElementAllSubText ("fingerprint", {}));
        EXPECT_EQ (entries[2].fingerprint, received (last)->getChildElementAllSubText ("fingerprint", {}));
        EXPECT_TRUE (entries[2].waveform.isNotEmpty());
    }

    // The second request carries the 46th hash alone: its answer is replaced by a marker.
    client.server.setFault (faultJson (waveformPath, R"("kind":"stall","ms":0)"));
    // Faults are used up in order. The stall of 0 ms takes the first request and leaves its answer
    // as it is, so this one meets the second.
    client.server.setFault (statusFault (
        waveformPath, 200, "<l><any><fingerprint>second</fingerprint><waveform>w</waveform></any><x/></l>"));

    std::vector<GenericApi::WaveformInfo> entries;
    ASSERT_EQ (api().getWaveforms (makeList (46), &entries), ServerOutcome::success);
    // One entry from the first batch and two from the replaced answer: every child of the root
    // becomes an entry, whatever its name.
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_EQ (entries[0].fingerprint, received (first)->getChildElementAllSubText ("fingerprint", {}));
    EXPECT_EQ (entries[1].fingerprint, "second");
    EXPECT_EQ (entries[1].waveform, "w");
    EXPECT_EQ (entries[2].fingerprint, "") << "an element without the children gives empty texts";
    EXPECT_EQ (entries[2].waveform, "");

    const auto lines = attemptLines (waveformPath);
    ASSERT_GE (lines.size(), 2);
    EXPECT_TRUE (
        lines[lines.size() - 1].contains (waveformPath + "?cloud_data%5Bsha%5D%5B%5D=" + last + " GET "))
        << lines[lines.size() - 1];
}

TEST_F (CloudDataRequestsTest, AFailingWaveformBatchEndsTheRequestAndKeepsEarlierEntries)
{
    const auto first = upload ("first.wav", "first content");
    juce::StringArray shas{first};

    // 100 hashes would need three batches. Only the first is known, so the first batch yields the
    // single entry that must survive.
    for (int i = 1; i < 100; ++i)
        shas.add (unknownSha (i));

    struct Case
    {
        juce::String secondAnswer;
        int outcome;
    };

    // The empty 200 also ends the run, yet as a success. The entry in the 404's body must not be
    // appended.
    const std::vector<Case> cases{
        {statusFault (waveformPath, 404, "<l><cloud_data><fingerprint>x</fingerprint></cloud_data></l>"),
         ServerOutcome::failed},
        {statusFault (waveformPath, 200, ""), ServerOutcome::success},
        {statusFault (waveformPath, 502, "gateway"), ServerOutcome::failed},
        {dropFault (waveformPath), ServerOutcome::noConnection},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.secondAnswer);
        client.server.setFault (faultJson (waveformPath, R"("kind":"stall","ms":0)"));
        client.server.setFault (c.secondAnswer);

        const auto before = requestsTo (waveformPath);
        std::vector<GenericApi::WaveformInfo> entries;
        EXPECT_EQ (api().getWaveforms (shas, &entries), c.outcome);
        EXPECT_EQ (requestsTo (waveformPath, before + 2) - before, 2) << "no third batch";
        ASSERT_EQ (entries.size(), 1u);
        EXPECT_TRUE (entries[0].waveform.isNotEmpty());
    }

    // An empty list still asks once, without hashes.
    const auto before = requestsTo (waveformPath);
    std::vector<GenericApi::WaveformInfo> entries;
    EXPECT_EQ (api().getWaveforms ({}, &entries), ServerOutcome::success);
    EXPECT_EQ (requestsTo (waveformPath, before + 1) - before, 1);
    EXPECT_TRUE (entries.empty());
    // A blank directly after the path shows that no parameter was sent.
    EXPECT_TRUE (attemptLines (waveformPath).strings.getLast().contains (waveformPath + " GET "));

    // Nothing to append to, or offline: nothing is sent.
    EXPECT_EQ (api().getWaveforms (shas, nullptr), ServerOutcome::noConnection);
    api().loginState = GenericApi::offline;
    EXPECT_EQ (api().getWaveforms (shas, &entries), ServerOutcome::noConnection);
    api().loginState = GenericApi::loggedIn;
    // The one request is that of the empty list. The call without a vector reports noConnection
    // although the client was logged in.
    EXPECT_EQ (requestsTo (waveformPath) - before, 1);
}

//==============================================================================
TEST_F (CloudDataRequestsTest, FingerprintOfAnItem)
{
    const auto sha = upload ("item.wav", "item content");
    const auto fingerprint = received (sha)->getChildElementAllSubText ("fingerprint", {});

    // The client chooses the item's id, and the fingerprint ties the item to the content uploaded
    // above.
    const auto file = juce::Uuid().toDashedString();
    ASSERT_EQ (api().createCloudItemFull (file, {}, "item", fingerprint, {}, false, {}),
               ServerOutcome::success);

    const auto folder = juce::Uuid().toDashedString();
    ASSERT_EQ (api().createCloudItemFull (folder, {}, "folder", {}, {}, true, {}), ServerOutcome::success);

    struct Case
    {
        juce::String uuid;
        int outcome;
        juce::String fingerprint;
    };

    // A folder is a success that leaves the text alone. An unknown id and one that is not an id at
    // all are both rejected.
    for (const auto& c : {Case{file, ServerOutcome::success, fingerprint},
                          Case{folder, ServerOutcome::success, "kept"}, // no cloud data in the answer
                          Case{juce::Uuid().toDashedString(), ServerOutcome::rejected, "kept"},
                          Case{"../../api/me", ServerOutcome::rejected, "kept"}})
    {
        SCOPED_TRACE (c.uuid);
        juce::String result ("kept");
        EXPECT_EQ (api().getFingerprint (c.uuid, result), c.outcome);
        EXPECT_EQ (result, c.fingerprint);
    }

    // Unlike the folder's answer, this one has cloud data but no fingerprint in it, and that
    // difference decides between emptying the text and keeping it.
    client.server.setFault (statusFault ("/api/cloud_items/" + file + ".xml", 200,
                                         "<i><cloud_data><sha>s</sha></cloud_data></i>"));
    juce::String result ("kept");
    EXPECT_EQ (api().getFingerprint (file, result), ServerOutcome::success);
    EXPECT_EQ (result, "") << "cloud data without a fingerprint empties it";

    api().loginState = GenericApi::offline;
    result = "kept";
    EXPECT_EQ (api().getFingerprint (file, result), ServerOutcome::noConnection);
    api().loginState = GenericApi::loggedIn;
    EXPECT_EQ (result, "kept");
}
