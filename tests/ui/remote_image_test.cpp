/*
 * Tests the remote image cache, its download job and the component that shows a cached image, and
 * after them the default cover drawing. The fixture runs a loopback server that can be told to
 * fail the next request of a path, so a test queues a fault, downloads, and then looks at the
 * cache file, the server's request count and the usage-event log. The image cache lies in the
 * shared app data folder, so it is emptied before and after each fixture test. Text content such
 * as "old copy" marks a file that was not replaced, while a 16 by 16 image marks a finished
 * download. Reading the records stops the log, so it comes after the last download of a test. The
 * cover tests need no server and compare single pixels.
 */
#include <ui/sv_remote_image.h>

#include <api/api_test_server.h>

#include <devserver/sv_dev_server.h>
#include <foundation/sv_file_cleanup.h>
#include <foundation/sv_message_manager.h>
#include <foundation/z_crash_submitter.h>
#include <network/sv_transfer_options.h>
#include <network/sv_web_input_stream.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_data_folders.h>

#include "colour_table_guard.h"
#include "common/sv_message_pump.h"
#include "common/sv_test_support.h"
#include <common/sv_dev_server_log.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <future>

namespace
{
// Blank lines are dropped, so each remaining entry is a line with content.
juce::StringArray readLogLines (const juce::File& log)
{
    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

/** The stand-in web site on loopback, with the usage-event log written to a folder of its own so
    the records can be read back.
*/
class RemoteImageTest : public ::testing::Test
{
protected:
    // The server comes first because its port is known only once it runs. The cache is emptied
    // next, since a copy left by an earlier run would be handed out without a request.
    void SetUp() override
    {
        const auto& authority = svapitest::getAuthority();
        ASSERT_TRUE (authority.made);

        auto options = svtest::makeDevServerOptions (authority, serverLog);
        // The fault endpoint is called with the same secret in setFault; the two must match for
        // faults to be accepted.
        options.controlSecret = svapitest::controlSecret;

        std::string error;
        ASSERT_TRUE (server.start (options, error)) << error;

        cacheFolder().deleteRecursively();
        analytics = std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");

        // Downloads land in temporary files; a folder of this test's own keeps the count of
        // those left behind free of other programs' files.
        if (const char* previous = std::getenv ("TMPDIR"))
            previousTemporaryFolder = previous;

        ASSERT_EQ (::setenv ("TMPDIR", temporaryFolder.get().getFullPathName().toRawUTF8(), 1), 0);
    }

    // Stops the log and the server before the members they work with are destroyed. The log may
    // already be gone through takeRecords, in which case the reset does nothing.
    void TearDown() override
    {
        analytics.reset();
        server.stop();
        cacheFolder().deleteRecursively();

        // A variable that was not set before is removed again, not left as an empty one.
        if (previousTemporaryFolder.has_value())
            ::setenv ("TMPDIR", previousTemporaryFolder->c_str(), 1);
        else
            ::unsetenv ("TMPDIR");
    }

    // Lies outside the fixture's temporary folders, so it outlives a test unless it is deleted
    // explicitly.
    static juce::File cacheFolder() { return zel::getUserAppDataFolder().getChildFile ("image_cache"); }

    // Valid only after the server has started. Each name gives its own path and so its own cache
    // file, request count and fault.
    SvURL imageUrl (const juce::String& name) const
    {
        return SvURL ("https://127.0.0.1:" + juce::String (server.port()) + "/images/" + name + ".png");
    }

    /** Queues a fault (JSON as the stand-in takes it) for the next request of a path. */
    void setFault (const juce::String& json) const
    {
        // The size passed on is that of the UTF-8 bytes, not the number of characters. Faults go
        // to the server's separate API port, not to the one that serves images.
        const auto utf8 = json.toStdString();
        int status = 0;
        auto stream = SvURL ("https://127.0.0.1:" + juce::String (server.apiPort()) + "/_control/fault")
                          .withPOSTData (juce::MemoryBlock (utf8.data(), utf8.size()))
                          .createInputStream (true, nullptr, nullptr,
                                              juce::String ("X-Control-Secret: ") + svapitest::controlSecret +
                                                  "\r\nContent-Type: application/json",
                                              10000, nullptr, &status);
        // A fault that was not accepted would let the request succeed and make the test fail
        // somewhere less clear, so the JSON is printed here.
        EXPECT_TRUE (stream != nullptr && status == 200) << json;
    }

    int requestsTo (const juce::String& path) const { return serverLog.countPath (path.toStdString()); }

    /** The usage-event records so far; stops the log, which writes everything queued. */
    juce::StringArray takeRecords()
    {
        // Events sent after this are no longer recorded, so a test calls it once, after its last
        // download.
        analytics.reset();
        return readLogLines (logFolder / "app.log");
    }

    // Counts the lines that contain all the given parts, in whatever order and with matching case.
    // An empty list of parts would match each line.
    static int countRecords (const juce::StringArray& records, const juce::StringArray& parts)
    {
        int n = 0;

        for (const auto& r : records)
        {
            bool all = true;

            for (const auto& p : parts)
                all = all && r.contains (p);

            n += all ? 1 : 0;
        }

        return n;
    }

    // Runs the download on a thread of its own and blocks until it is done, so the caller's
    // message loop stands still meanwhile. The address is captured by value.
    static std::pair<juce::File, juce::String> downloadOffTheMessageThread (const SvURL& url)
    {
        return std::async (std::launch::async, [url] { return downloadImageToCache (url); }).get();
    }

    // The time is set after the text is written, since writing would make the file new again. The
    // text is deliberately no image, so a replaced copy is easy to tell.
    static juce::File writeCachedCopy (const juce::File& file, juce::int64 ageSeconds)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("old copy");
        file.setLastModificationTime (juce::Time::getCurrentTime() -
                                      juce::RelativeTime::seconds ((double)ageSeconds));
        return file;
    }

    // Looks only at the top level of the temporary folder. Tests compare the list from before with
    // the one from after, so both calls must see the same TMPDIR.
    static juce::Array<juce::File> leftoverDownloadFiles()
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
            .findChildFiles (juce::File::findFiles, false, "*.sonivault");
    }

    DevServer server;
    svtest::DevServerLog serverLog;
    svtest::TempFolder logFolder;
    svtest::TempFolder temporaryFolder;
    // Empty when TMPDIR was not set at the start.
    std::optional<std::string> previousTemporaryFolder;
    std::unique_ptr<SvAnalyticsManager> analytics;
};

// Decodes the file, so an empty, cut off or text file gives an invalid image and false.
bool isPngOf16Pixels (const juce::File& file)
{
    const auto image = juce::ImageFileFormat::loadFrom (file);
    return image.isValid() && image.getWidth() == 16 && image.getHeight() == 16;
}
} // namespace

//==============================================================================
TEST (RemoteImageCacheNames, TheFileNameIsTheSignedHashOfTheFullAddress)
{
    const juce::SharedResourcePointer<RemoteImageCache> cache;

    EXPECT_EQ (RemoteImageCache::hashText (""), 0);
    // Each step multiplies by 101 and adds the character: 'a' is 97, then 97 * 101 + 98 for 'b'
    // gives 9895.
    EXPECT_EQ (RemoteImageCache::hashText ("ab"), 97 * 101 + 98);

    // Long texts wrap modulo 2^64 and may read as negative: the same hash as JUCE's own.
    const juce::String address = "https://example.com/covers/pack.png?size=600&v=3";
    EXPECT_EQ (RemoteImageCache::hashText (address), address.hashCode64());

    const auto file = cache->getFileForUrl (SvURL (address));
    EXPECT_EQ (file.getParentDirectory(), zel::getUserAppDataFolder().getChildFile ("image_cache"));
    // The name is the hash as a decimal number without extension, and starts with a minus sign
    // when the hash is negative.
    EXPECT_EQ (file.getFileName(), juce::String (address.hashCode64()));
    EXPECT_EQ (getCachedImageFileForUrl (SvURL (address)), file);

    // The parameters are part of the key.
    EXPECT_NE (cache->getFileForUrl (SvURL ("https://example.com/covers/pack.png?size=300")), file);
}

TEST (RemoteImageCacheNames, TakingTheCacheDeletesCopiesOlderThan45Days)
{
    const auto folder = zel::getUserAppDataFolder().getChildFile ("image_cache");
    folder.createDirectory();
    const auto now = juce::Time::getCurrentTime();
    const auto old = folder.getChildFile ("1");
    const auto young = folder.getChildFile ("2");
    old.replaceWithText ("x");
    young.replaceWithText ("x");
    // One copy is an hour past the limit, the other a day short of the 45 days, so the two lie on
    // either side of it.
    old.setLastModificationTime (now - juce::RelativeTime::seconds ((double)maxCachedFileAgeSeconds + 3600));
    young.setLastModificationTime (now - juce::RelativeTime::days (44));

    {
        // The clean-up happens as the cache is taken, so both files and their times must be in
        // place before this line.
        const juce::SharedResourcePointer<RemoteImageCache> cache;
        EXPECT_FALSE (old.exists());
        EXPECT_TRUE (young.exists());
    }

    folder.deleteRecursively();
}

//==============================================================================
TEST_F (RemoteImageTest, DownloadToCacheKeepsOnlyWholeCopiesThatAnswered200)
{
    // The faults are JSON fragments without braces; the path is put in front of them in the loop.
    // The file expectations follow from whether a whole image arrived, not from the status alone.
    const struct
    {
        const char* name;
        const char* fault; // JSON for the image's path, or empty
        bool expectFile;
        // For an empty or cut off body the code is still 200, because the status itself was good.
        // A dropped connection brought no status and is logged as 0.
        const char* expectedCode; // the http_error_code of "image not found", or empty
    } cases[] = {
        {"plain", "", true, ""},
        // A slow answer is still a whole answer.
        {"stalled", R"("kind": "stall", "ms": 1500)", true, ""},
        {"missing", R"("kind": "status", "status": 404, "body": "no such image")", false, "404"},
        {"empty", R"("kind": "status", "status": 200, "body": "")", false, "200"},
        {"truncated", R"("kind": "truncate", "bytes": 10)", false, "200"},
        {"dropped", R"("kind": "drop")", false, "0"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto url = imageUrl (c.name);

        // For "missing" this gives {"path": "/images/missing.png", "kind": "status", "status":
        // 404, "body": "no such image"}. The fault must be queued before the download starts.
        if (*c.fault != 0)
            setFault (juce::String ("{\"path\": \"/images/") + c.name + ".png\", " + c.fault + "}");

        const auto [file, error] = downloadOffTheMessageThread (url);
        const auto cacheFile = getCachedImageFileForUrl (url);

        if (c.expectFile)
        {
            EXPECT_EQ (file, cacheFile);
            EXPECT_EQ (error, "");
            EXPECT_TRUE (isPngOf16Pixels (cacheFile));
        }
        else
        {
            EXPECT_EQ (file, juce::File());
            // The caller gets the same text for each kind of failure; the details are only in the
            // log.
            EXPECT_EQ (error, "download failed");
            // A broken copy in the cache would be handed out as good by every later call.
            EXPECT_FALSE (cacheFile.exists());
        }
    }

    // A copy that is there is handed out without asking the server again.
    const auto before = requestsTo ("/images/plain.png");
    // The count is compared with its earlier value, so the first download of the same image does
    // not matter.
    EXPECT_EQ (downloadOffTheMessageThread (imageUrl ("plain")).second, "");
    EXPECT_EQ (requestsTo ("/images/plain.png"), before);

    const auto records = takeRecords();

    // A second pass over the same cases, because the log can be read only after all the downloads.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = juce::String ("/images/") + c.name + ".png";
        const auto notFound = countRecords (
            records, {"WARNING", "image not found", "url_sub_path=images/" + juce::String (c.name)});

        if (*c.expectedCode == 0)
        {
            EXPECT_EQ (notFound, 0);
            continue;
        }

        // One record must hold all the parts at once. substring (1) drops the leading slash,
        // giving images/missing.png, as the log writes the path without it.
        EXPECT_EQ (countRecords (records, {"WARNING", "image not found",
                                           "http_error_code=" + juce::String (c.expectedCode),
                                           "url=", "url_domain=127.0.0.1", path.substring (1)}),
                   1)
            << records.joinIntoString ("\n");
    }

    // An error status leaves a second record beside "image not found". A 200 with an empty body
    // does not count as a downloading error.
    EXPECT_EQ (
        countRecords (records, {"WARNING", "downloading error", "http_error_code=404", "images/missing.png"}),
        1);
    EXPECT_EQ (countRecords (records, {"downloading error", "images/empty.png"}), 0);
}

TEST_F (RemoteImageTest, AnErrorStatusDeletesTheTargetAndAnInterruptedCopyLeavesIt)
{
    // Calls the job directly on a file that already exists. An error status means the image is
    // gone, so the old file goes too; a broken transfer says nothing about the image, so the old
    // file stays.
    const struct
    {
        const char* name;
        const char* fault;
        bool targetKept;
    } cases[] = {
        {"gone", R"("kind": "status", "status": 404)", false},
        {"cut", R"("kind": "truncate", "bytes": 10)", true},
        {"blank", R"("kind": "status", "status": 200, "body": "")", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto target = logFolder / (juce::String (c.name) + ".png");
        target.replaceWithText ("earlier copy");
        setFault (juce::String ("{\"path\": \"/images/") + c.name + ".png\", " + c.fault + "}");

        // Capturing by reference works because get() waits for the job before target and c go out
        // of scope.
        const bool ok = std::async (std::launch::async,
                                    [&] { return DownloadJob (target, imageUrl (c.name)).download(); })
                            .get();

        EXPECT_FALSE (ok);
        EXPECT_EQ (target.existsAsFile(), c.targetKept);

        if (c.targetKept)
        {
            // Existing is not enough: the ten bytes that did arrive in the "cut" case must not
            // have reached the target.
            EXPECT_EQ (target.loadFileAsString(), "earlier copy");
        }
    }
}

//==============================================================================
TEST_F (RemoteImageTest, AMissingCopyIsDownloadedWhileTheDefaultCoverShows)
{
    // Taken before the component exists, so that a temporary file it leaves behind shows up as a
    // difference.
    const auto before = leftoverDownloadFiles();
    BackgroundLoadingRemoteImage image (imageUrl ("fresh"), 0, 1, 0);
    image.setSize (40, 40);

    // These checks describe the component while its download is still outstanding: the cover fills
    // it and no file is shown.
    ASSERT_NE (image.getDefaultCover(), nullptr);
    EXPECT_EQ (image.getDefaultCover()->getBounds(), image.getLocalBounds());
    EXPECT_EQ (image.getShownFile(), juce::File());

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !image.isRefreshing(); }));

    EXPECT_EQ (image.getShownFile(), image.getCacheFile());
    EXPECT_TRUE (isPngOf16Pixels (image.getCacheFile()));
    EXPECT_EQ (image.getName(), image.getCacheFile().getFileName());
    // The cover has to go once the image is there, or it would remain as a second child over the
    // same area.
    EXPECT_EQ (image.getDefaultCover(), nullptr);
    EXPECT_EQ (leftoverDownloadFiles(), before);
}

TEST_F (RemoteImageTest, ACopyAtMostFiveDaysOldIsShownWithoutAskingTheServer)
{
    const auto url = imageUrl ("young");
    // One hour short of the refresh age, so just on the side where no download is due.
    writeCachedCopy (getCachedImageFileForUrl (url),
                     BackgroundLoadingRemoteImage::refreshAfterSeconds - 3600);

    BackgroundLoadingRemoteImage image (url, 0, 1, 0);

    EXPECT_FALSE (image.isRefreshing());
    EXPECT_EQ (image.getShownFile(), image.getCacheFile());
    EXPECT_EQ (image.getDefaultCover(), nullptr);
    // Lets work that was posted to the message thread run first; without it a request still
    // waiting there would escape the count.
    svtest::deliverPendingMessages();
    EXPECT_EQ (requestsTo ("/images/young.png"), 0);
    // The copy is not even an image, and still no download starts: the age of the file decides,
    // not its content.
    EXPECT_EQ (image.getCacheFile().loadFileAsString(), "old copy");
}

TEST_F (RemoteImageTest, AnOlderCopyIsShownAtOnceAndReplacedOnlyByAWholeNewOne)
{
    // Each copy is an hour past the refresh age. It must stay in use during the download and
    // survive each way the download can fail.
    const struct
    {
        const char* name;
        const char* fault;
        bool replaced;
    } cases[] = {
        {"stale", "", true},
        {"stale-empty", R"("kind": "status", "status": 200, "body": "")", false},
        {"stale-truncated", R"("kind": "truncate", "bytes": 10)", false},
        {"stale-missing", R"("kind": "status", "status": 404)", false},
    };

    const auto before = leftoverDownloadFiles();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto url = imageUrl (c.name);
        const auto cacheFile = writeCachedCopy (getCachedImageFileForUrl (url),
                                                BackgroundLoadingRemoteImage::refreshAfterSeconds + 3600);

        if (*c.fault != 0)
            setFault (juce::String ("{\"path\": \"/images/") + c.name + ".png\", " + c.fault + "}");

        BackgroundLoadingRemoteImage image (url, 0, 1, 0);
        // Refreshing and showing the old file at the same time is the point here: the user sees no
        // default cover in between.
        EXPECT_TRUE (image.isRefreshing());
        EXPECT_EQ (image.getShownFile(), cacheFile);
        EXPECT_EQ (image.getDefaultCover(), nullptr);

        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !image.isRefreshing(); }));

        // The shown path is the same whether or not the refresh worked, so only the content
        // checked below tells the two apart.
        EXPECT_EQ (image.getShownFile(), cacheFile);

        if (c.replaced)
        {
            EXPECT_TRUE (isPngOf16Pixels (cacheFile));
        }
        else
        {
            EXPECT_EQ (cacheFile.loadFileAsString(), "old copy");
        }
    }

    EXPECT_EQ (leftoverDownloadFiles(), before);

    const auto records = takeRecords();
    // Counted over the whole loop: the empty, truncated and missing cases leave one record each,
    // the successful one none.
    EXPECT_EQ (countRecords (records, {"WARNING", "Job finished but failed to create an image",
                                       "filename=", "additional_data=Temp File ", " does not exist"}),
               3)
        << records.joinIntoString ("\n");
    EXPECT_EQ (countRecords (records, {"Job finished but failed", "images/stale.png"}), 0);
}

TEST_F (RemoteImageTest, AComponentGoneBeforeItsDownloadEndsLeavesNoFileBehind)
{
    const auto before = leftoverDownloadFiles();
    // Keeps the shared cache, and with it the pool being watched, alive after the component is
    // gone.
    const juce::SharedResourcePointer<RemoteImageCache> cache;
    const auto url = imageUrl ("abandoned");
    // The server holds its answer back for 1.5 seconds, so the component is destroyed while the
    // job is still waiting.
    setFault (R"({"path": "/images/abandoned.png", "kind": "stall", "ms": 1500})");

    // Creates the component and destroys it in the same statement.
    std::make_unique<BackgroundLoadingRemoteImage> (url, 0, 1, 0).reset();

    // The job outlives the component: it must neither fill the cache nor leave its files.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return cache->getPool().getNumJobs() == 0; }));
    EXPECT_FALSE (getCachedImageFileForUrl (url).exists());
    EXPECT_EQ (leftoverDownloadFiles(), before);
}

TEST_F (RemoteImageTest, TheFileIsDrawnScaledAndItsArrivalReachesTheListeners)
{
    // Destroys the sender from inside its own notification, the hardest case for the code that
    // calls the listeners: it must not touch the image or its listener list afterwards.
    struct DeletingListener : public SvDrawableImage::Listener
    {
        explicit DeletingListener (std::unique_ptr<BackgroundLoadingRemoteImage>& imageToDelete)
            : owner (imageToDelete)
        {
        }

        void drawableImageChanged (SvDrawableImage*) override
        {
            // Counted before the reset, so the call is recorded even if destroying the image goes
            // wrong.
            ++calls;
            owner.reset();
        }

        std::unique_ptr<BackgroundLoadingRemoteImage>& owner;
        int calls = 0;
    };

    // A copy already on disk is drawn at once, over the whole component.
    const auto url = imageUrl ("drawn");
    // Puts a real image in the cache first, so the component has a file to draw from the moment it
    // is built.
    ASSERT_EQ (downloadOffTheMessageThread (url).second, "");

    auto image = std::make_unique<BackgroundLoadingRemoteImage> (url, 3, 1, 0);
    DeletingListener listener (image);
    image->addListener (&listener);
    // Added twice on purpose: the listener must still be told once. A second call would come from
    // an image that no longer exists.
    image->addListener (&listener);
    image->setSize (8, 4);

    // The drawable belongs to the image and dies with it, so this pointer must not be used after
    // the wait below.
    auto* drawable = image->getDrawable();
    ASSERT_NE (drawable, nullptr);
    EXPECT_EQ (drawable->getParentComponent(), image.get());
    EXPECT_TRUE (drawable->isVisible());
    EXPECT_EQ (drawable->getBounds(), image->getLocalBounds());
    EXPECT_EQ (drawable->getSource(), image->getCacheFile());

    // The listener deletes the remote image, and the drawable with it, while being told.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return image == nullptr; }));
    EXPECT_EQ (listener.calls, 1);
}

TEST_F (RemoteImageTest, ShowsNothingWithoutAnAddressOrForAFolderStyle)
{
    {
        // An empty address starts no download and shows no cover; the single trace is the warning
        // counted at the end.
        BackgroundLoadingRemoteImage image (SvURL(), 0, 1, 0);
        EXPECT_FALSE (image.isRefreshing());
        EXPECT_EQ (image.getDefaultCover(), nullptr);
        EXPECT_EQ (image.getShownFile(), juce::File());
    }

    {
        // The folder look comes only from a cover the caller makes itself.
        BackgroundLoadingRemoteImage image (imageUrl ("folder"), DefaultCoverImage::folderStyle, 1, 0);
        EXPECT_EQ (image.getDefaultCover(), nullptr);
        // The folder style leaves out only the cover; the image is still downloaded, so the test
        // waits for it to finish.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !image.isRefreshing(); }));
    }

    {
        // The second number is 0 here where the other tests pass 1, and no default cover is made.
        BackgroundLoadingRemoteImage image (imageUrl ("no-cover"), 0, 0, 0);
        EXPECT_EQ (image.getDefaultCover(), nullptr);
    }

    const auto records = takeRecords();
    EXPECT_EQ (countRecords (records, {"WARNING", "sourceUrl empty for BackgroundLoadingRemoteImage"}), 1);
}

//==============================================================================
class DefaultCoverTest : public ::testing::Test
{
protected:
    // Copies the repository's artwork to where the program looks for its assets. The parsed
    // artwork is held in a shared instance, so it must be reloaded after the copy or a state from
    // before it would be drawn.
    void SetUp() override
    {
        const auto asset = zel::getAssetFile ("transport", "default_cover.svg");
        asset.getParentDirectory().createDirectory();
        ASSERT_TRUE (svtest::getRepositoryAssetsFolder()
                         .getChildFile ("transport/default_cover.svg")
                         .copyFileTo (asset));
        DefaultCoverImage::CachedSvgData::getInstance().reload();
    }

    // Calls paint directly on a cleared image, so no window is needed. Both sizes must be above
    // zero for the image to be valid.
    static juce::Image paintCover (DefaultCoverImage& cover, int w, int h)
    {
        cover.setSize (w, h);
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        cover.paint (g);
        return image;
    }

    // The tests assign to the colour values that the whole program shares, so a guard is held for
    // the length of each test.
    svtest::ColourTableGuard colours;
};

TEST_F (DefaultCoverTest, DrawsTheArtworkInTheCurrentSchemeColours)
{
    DefaultCoverImage cover (nullptr, 0);
    // Both start as true, so the false checked below must come from the cover.
    bool takesClicks = true, childrenTakeClicks = true;
    cover.getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_FALSE (takesClicks);

    // The artwork's ink fills the cover, so its centre dot sits in the middle and its second bar
    // (x 28 to 34, y 66 to 82 of the ink's 18 to 82) near the bottom left; the corner is
    // background.
    auto image = paintCover (cover, 100, 100);
    EXPECT_EQ (image.getPixelAt (2, 2), SvColours::defaultArtworkBg);
    EXPECT_EQ (image.getPixelAt (50, 50), SvColours::defaultArtworkFg);
    // The ink spans 64 units (18 to 82) over 100 pixels, so one unit is 1.5625 pixels. The bar
    // covers x from (28 - 18) * 1.5625 = 15.6 to 25 and y from 75 to 100, and (20, 88) lies well
    // inside.
    EXPECT_EQ (image.getPixelAt (20, 88), SvColours::defaultArtworkFg);

    // A scheme change replaces the colour values; the next paint must use them.
    SvColours::defaultArtworkFg = juce::Colour (0xff123456);
    SvColours::defaultArtworkBg = juce::Colour (0xff654321);
    // Painted with the same cover object, so colours kept from the first paint would show up here.
    image = paintCover (cover, 100, 100);
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (0xff654321));
    EXPECT_EQ (image.getPixelAt (50, 50), juce::Colour (0xff123456));
}

TEST_F (DefaultCoverTest, TheFolderStyleDrawsALightenedRowWithAFolderGlyph)
{
    // Black row and white text make the results easy to work out: the lightened background is a
    // dark grey and the glyph is clearly brighter.
    SvColours::searchRowBg = juce::Colour (0xff000000);
    SvColours::searchRowTextFg = juce::Colour (0xffffffff);
    DefaultCoverImage cover (nullptr, DefaultCoverImage::folderStyle);

    const auto image = paintCover (cover, 60, 60);

    // 255 - 255 * 0.952381 = 12.14..., truncated.
    EXPECT_EQ (image.getPixelAt (30, 3), juce::Colour (0xff0c0c0c));
    // The glyph covers part of the middle in the faint text colour.
    const auto centre = image.getPixelAt (30, 32);
    // The background's red is 12, so the pixel must be above 32. The exact value depends on the
    // faint text colour and is left open.
    EXPECT_GT (centre.getRed(), 0x0c + 20) << centre.toString();
}
