// The content and path routes against the stand-in web service: local masters, masters fetched
// now, cached and fetched previews, WAV decoding and every failure's answer.

#include "local_api_routes_fixture.h"

#include <local_api_routes/sv_item_file_routes.h>

#include <network/sv_url.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <thread>

namespace routestest
{
/** A short Ogg Vorbis file, which the preview cache holds and WAV answers decode. */
inline void writeOggPreview (const juce::File& file)
{
    juce::AudioBuffer<float> buffer (1, 4410);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.5f * std::sin ((float)i * 0.05f));

    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::OggVorbisAudioFormat ogg;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        ogg.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 32, {}, 6));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

class ItemFileRoutesTest : public LocalApiRoutesFixture
{
protected:
    void SetUp() override
    {
        LocalApiRoutesFixture::SetUp();

        if (HasFatalFailure())
            return;

        // The stand-in serves the masters of demos the account has claimed.
        for (auto uuid : {items.storeSample, items.missingSample, blockedSample})
            ASSERT_EQ (client.api->addDemo (uuid.toDashedString().toLowerCase()), ServerOutcome::success);

        addRoute ("/api/v1/item/*/content$", std::make_unique<GetFileUrlHandler> (false, context()));
        addRoute ("/api/v1/item/*/path$", std::make_unique<GetFileUrlHandler> (true, context()));
    }

    juce::String route (const juce::Uuid& uuid, const juce::String& which, const juce::String& query = {})
    {
        return "/api/v1/item/" + uuid.toDashedString() + "/" + which + (query.isEmpty() ? "" : "?" + query);
    }

    /** The stand-in's path of an item's file (its download address without the signed query). */
    juce::String filePathOf (const juce::Uuid& uuid)
    {
        juce::String address;
        EXPECT_EQ (client.api->getDownloadUrl (uuid.toDashedString().toLowerCase(), address),
                   ServerOutcome::success);
        return address.fromFirstOccurrenceOf (client.server.apiBase(), false, false)
            .upToFirstOccurrenceOf ("?", false, false);
    }

    /** A synced file of the stand-in's catalogue whose folder cannot be made: a file is there. */
    void addBlockedSample()
    {
        const juce::Uuid blockedPack ("a0000000-0000-4000-8000-0000000000b0");
        svtest::insertLibraryRow (database.getDb(), blockedPack, SpecialUuids::rootItem, "Blocked pack", true,
                                  CloudItemFlags::mask (CloudItemFlags::SYNCED));
        svtest::insertLibraryRow (database.getDb(), blockedSample, blockedPack, "demo 3.wav", false,
                                  CloudItemFlags::mask (CloudItemFlags::SYNCED));
        const auto folder = item (blockedSample).getFile().getParentDirectory();
        ASSERT_TRUE (folder.getParentDirectory().createDirectory());
        ASSERT_TRUE (folder.replaceWithText ("not a folder"));
    }

    const juce::Uuid blockedSample{"5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e03"};
};

TEST_F (ItemFileRoutesTest, ALocalMasterIsAnsweredAsItIsOrByItsPath)
{
    const auto master = item (items.storeSample).getFile();

    for (auto* query : {"", "quality=master", "quality=preview", "quality=master&wav=TRUE"})
    {
        SCOPED_TRACE (query);
        const auto content = get (route (items.storeSample, "content", query));
        EXPECT_EQ (content.status(), 200) << content.raw;
        EXPECT_EQ (content.body(), "RIFF master") << "a WAV master goes out unchanged";
        EXPECT_TRUE (content.head().contains ("Content-Type: audio/x-wav")) << content.head();

        const auto path = json (get (route (items.storeSample, "path", query)));
        EXPECT_EQ (path, nlohmann::json ({{"filepath", master.getFullPathName().toStdString()}}));
    }

    // A file that is no audio goes out with the server's own type, whatever quality is asked.
    const juce::Uuid notes ("a0000000-0000-4000-8000-0000000000e0");
    svtest::insertLibraryRow (database.getDb(), notes, items.pack, "notes.txt", false);
    ASSERT_TRUE (item (notes).getFile().replaceWithText ("just text"));
    const auto answer = get (route (notes, "content", "quality=any"));
    EXPECT_EQ (answer.status(), 200);
    EXPECT_EQ (answer.body(), "just text");
    EXPECT_TRUE (answer.head().contains ("text/plain")) << answer.head();
}

TEST_F (ItemFileRoutesTest, ANonAudioItemHasNoPreviewAndOtherwiseAsksForItsMaster)
{
    for (auto* quality : {"preview", "PREVIEW"})
    {
        const auto answer = get (route (items.pinned, "content", juce::String ("quality=") + quality));
        EXPECT_EQ (answer.status(), 415);
        EXPECT_EQ (text (answer), "preview not possible for non-audio file");
    }

    // Not synced and no user content: its master may not be fetched.
    for (auto* which : {"content", "path"})
    {
        const auto answer = get (route (items.pinned, which));
        EXPECT_EQ (answer.status(), 406);
        EXPECT_EQ (text (answer), "User does not own sample and cannot therefore access it at this quality");
    }
}

TEST_F (ItemFileRoutesTest, AMissingMasterIsFetchedIntoTheLibraryAndNeverConverted)
{
    const auto target = item (items.missingSample).getFile();
    ASSERT_FALSE (target.exists());

    const auto answer = get (route (items.missingSample, "content", "quality=MASTER&wav=true"));
    EXPECT_EQ (answer.status(), 200) << answer.head();
    ASSERT_TRUE (target.existsAsFile());
    EXPECT_GT (target.getSize(), 0);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    EXPECT_EQ (answer.body(), std::string ((const char*)bytes.getData(), bytes.getSize()))
        << "the master as fetched, not a WAV decoding";
    EXPECT_EQ (item (items.missingSample).getLocalFileState(), 1);

    // The path route fetches too.
    ASSERT_TRUE (target.deleteFile());
    const auto path = json (get (route (items.missingSample, "path", "quality=master")));
    EXPECT_EQ (path["filepath"], target.getFullPathName().toStdString());
    EXPECT_TRUE (target.existsAsFile());
}

TEST_F (ItemFileRoutesTest, RequestsAtOnceForOneMissingMasterEachGetTheWholeFile)
{
    // Each request downloads the file itself, so the downloads replace one another's result.
    constexpr int numRequests = 8;
    const auto target = route (items.missingSample, "content", "quality=master");
    std::vector<localapitest::Answer> answers (numRequests);
    std::vector<std::thread> clients;

    for (auto& answer : answers)
        clients.emplace_back ([this, &answer, &target] { answer = get (target); });

    for (auto& c : clients)
        c.join();

    juce::MemoryBlock bytes;
    ASSERT_TRUE (item (items.missingSample).getFile().loadFileAsData (bytes));
    const auto whole = std::string ((const char*)bytes.getData(), bytes.getSize());
    ASSERT_FALSE (whole.empty());

    for (const auto& answer : answers)
    {
        EXPECT_EQ (answer.status(), 200) << answer.raw.substr (0, 300);
        EXPECT_EQ (answer.body(), whole);
    }

    // Nothing but the two masters is left in the folder: each download's temporary took the
    // target's place or went.
    EXPECT_EQ (item (items.missingSample)
                   .getFile()
                   .getParentDirectory()
                   .getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"),
               2);
}

TEST_F (ItemFileRoutesTest, AFailedMasterFetchAnswersWithTheDownloadsOwnTexts)
{
    client.server.setFault (svapitest::statusFault (filePathOf (items.missingSample), 404, "gone"));
    auto answer = get (route (items.missingSample, "content", "quality=master"));
    EXPECT_EQ (answer.status(), 502);
    EXPECT_EQ (text (answer), "gone");
    EXPECT_FALSE (item (items.missingSample).getFile().exists());

    // The service delivers, but the library folder cannot be made: the local reason, as 500.
    addBlockedSample();
    answer = get (route (blockedSample, "path", "quality=master"));
    EXPECT_EQ (answer.status(), 500);
    EXPECT_TRUE (juce::String (text (answer)).startsWith ("error: create directory failed for "))
        << answer.raw;
}

TEST_F (ItemFileRoutesTest, PreviewsComeFromTheCacheCleanFirstOrAreFetchedNow)
{
    const auto clean = previewFile (items.storeFingerprint, false);
    const auto noised = previewFile (items.storeFingerprint, true);
    const auto pathOf = [this] (const juce::String& query)
    { return json (get (route (items.missingSample, "path", query)))["filepath"]; };

    // Nothing cached: fetched now, the clean one the stand-in hands out for this store item.
    EXPECT_EQ (pathOf ({}), clean.getFullPathName().toStdString());
    EXPECT_TRUE (clean.existsAsFile());

    // Cached: the watermarked one while it is alone, the clean one once it is there.
    ASSERT_TRUE (clean.deleteFile());
    writeOggPreview (noised);
    const auto served = client.server.requestCount();
    EXPECT_EQ (pathOf ("quality=preview"), noised.getFullPathName().toStdString());
    writeOggPreview (clean);
    EXPECT_EQ (pathOf ("quality=anything"), clean.getFullPathName().toStdString());
    EXPECT_EQ (client.server.requestCount(), served) << "a cached preview is not fetched again";

    const auto content = get (route (items.missingSample, "content"));
    EXPECT_EQ (content.status(), 200);
    EXPECT_TRUE (content.head().contains ("audio/ogg")) << content.head();
    juce::MemoryBlock bytes;
    ASSERT_TRUE (clean.loadFileAsData (bytes));
    EXPECT_EQ (content.body(), std::string ((const char*)bytes.getData(), bytes.getSize()));
}

TEST_F (ItemFileRoutesTest, WavRequestsDecodeThePreviewCachedOrFetched)
{
    // A local master that is no WAV: the preview, decoded.
    const juce::Uuid oggSample ("a0000000-0000-4000-8000-0000000000c0");
    svtest::insertLibraryRow (database.getDb(), oggSample, items.pack, "loop.ogg", false,
                              CloudItemFlags::mask (CloudItemFlags::SYNCED));
    item (oggSample).setAttribute ("fingerprint", items.storeFingerprint);
    ASSERT_TRUE (item (oggSample).getFile().replaceWithText ("OggS master"));
    writeOggPreview (previewFile (items.storeFingerprint, false));

    for (auto uuid : {oggSample, items.missingSample})
    {
        const auto answer = get (route (uuid, "content", "wav=True"));
        EXPECT_EQ (answer.status(), 200) << answer.head();
        EXPECT_TRUE (answer.head().contains ("audio/wav")) << answer.head();
        EXPECT_EQ (answer.body().substr (0, 4), "RIFF");
    }

    // A WAV master is told by its file's extension in any case, and goes out unchanged.
    const juce::Uuid loudSample ("a0000000-0000-4000-8000-0000000000c1");
    svtest::insertLibraryRow (database.getDb(), loudSample, items.pack, "LOUD.WAV", false,
                              CloudItemFlags::mask (CloudItemFlags::SYNCED));
    ASSERT_TRUE (item (loudSample).getFile().replaceWithText ("RIFF loud"));
    EXPECT_EQ (get (route (loudSample, "content", "wav=true")).body(), "RIFF loud");

    // The path route names the master itself, whatever "wav" says.
    EXPECT_EQ (json (get (route (oggSample, "path", "wav=true")))["filepath"],
               item (oggSample).getFile().getFullPathName().toStdString());

    // Fetched now and handed to the decoder like a cached one.
    const auto cached = previewFile (items.storeFingerprint, false);
    ASSERT_TRUE (cached.deleteFile());
    const auto fetched = get (route (items.missingSample, "content", "wav=true"));
    ASSERT_TRUE (cached.existsAsFile());
    EXPECT_EQ (fetched.status(), 200) << fetched.head();
    EXPECT_EQ (fetched.body().substr (0, 4), "RIFF");

    // A preview that does not decode: the decoder's own answer names the file that was fetched.
    ASSERT_TRUE (cached.replaceWithText ("no Ogg Vorbis"));
    const auto broken = get (route (items.missingSample, "content", "wav=true"));
    EXPECT_EQ (broken.status(), 404) << broken.raw;
    EXPECT_EQ (text (broken), "cannot decode file " + cached.getFullPathName().toStdString() + " to Wav");
}

TEST_F (ItemFileRoutesTest, AFailedPreviewFetchAnswersByItsStatus)
{
    // The service answers something else than the preview: its text.
    PreviewDownloadAgent::Request request;
    request.uuid = items.missingSample;
    request.fingerprint = items.storeFingerprint;
    request.api = client.api.get();
    SvURL link;
    bool noised = false;
    ASSERT_EQ (linkCache->getPreviewLink (request, link, noised), 0);
    const auto previewPath =
        link.toString (false).fromFirstOccurrenceOf (client.server.apiBase(), false, false);
    client.server.setFault (svapitest::statusFault (previewPath, 503, "preview store busy"));
    auto answer = get (route (items.missingSample, "path"));
    EXPECT_EQ (answer.status(), 502) << answer.raw;
    EXPECT_EQ (text (answer), "preview store busy");

    // The preview came, but a fingerprint this short names no cache file to keep it in.
    item (items.missingSample).setAttribute ("fingerprint", "0123456789abcd");
    answer = get (route (items.missingSample, "content"));
    EXPECT_EQ (answer.status(), 500) << answer.raw;
    EXPECT_EQ (text (answer), "Could not store intermediary file");

    // An item the stand-in does not know has no preview link at all.
    const juce::Uuid stranger ("a0000000-0000-4000-8000-0000000000d0");
    svtest::insertLibraryRow (database.getDb(), stranger, items.pack, "stranger.wav", false,
                              CloudItemFlags::mask (CloudItemFlags::SYNCED));
    item (stranger).setAttribute ("fingerprint", items.storeFingerprint);
    answer = get (route (stranger, "content", "wav=true"));
    EXPECT_EQ (answer.status(), 500) << answer.raw;
    EXPECT_EQ (text (answer), "Could not find link to preview");
}
} // namespace routestest
