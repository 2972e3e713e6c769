/*
 * Checks how scaled copies of images are keyed, drawn, stored on disk and made by background jobs.
 * The first tests call the static key and drawing functions and the disk cache directly, with no
 * jobs involved. The fixture tests go through getScaledImage, which gives a null image while a job
 * works, so waitForScaledImage polls it. Results depend on the process-wide juce::ImageCache, the
 * files in cacheFolder and the source itself. To get past memory, a test must let go of its own
 * image and then call dropUnusedImages.
 */
#include <common/sv_test_support.h>
#include <ui/sv_image_resamplers.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scaledcachetest
{

namespace
{
juce::Image makeFilledImage (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    image.clear (image.getBounds(), colour);
    return image;
}

juce::MemoryBlock encodePng (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

void writePng (const juce::File& file, juce::Colour colour, int width = 64, int height = 48)
{
    // The encoded blocks are temporaries that live until the whole expression ends, so the pointer
    // stays valid during the write.
    ASSERT_TRUE (file.replaceWithData (encodePng (makeFilledImage (width, height, colour)).getData(),
                                       encodePng (makeFilledImage (width, height, colour)).getSize()));
}

/** Forgets every image that no one holds, so the next request cannot be answered from memory. */
void dropUnusedImages()
{
    juce::ImageCache::releaseUnusedImages();
}

// Asks repeatedly while messages are pumped, since the first request for a new key only starts a
// job. After a timeout the image is still null.
juce::Image waitForScaledImage (BackgroundImageCacheAndRescaler& cache, const juce::File& source, int width,
                                int height, int style, bool useDiskCache)
{
    juce::Image image;
    svtest::pumpMessagesUntil (
        [&]
        {
            image = cache.getScaledImage (source, width, height, style, useDiskCache);
            return image.isValid();
        });
    return image;
}

class ScaledImageCacheTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The cache goes first, because no job may be left once its destructor returns. The image
        // cache belongs to the whole process, so this test's pictures are dropped at the end.
        cache.reset();
        EXPECT_EQ (liveScaleJobCount.load(), 0);
        dropUnusedImages();
    }

    // Order matters: cacheFolder is built from temp, and the cache from cacheFolder.
    svtest::TempFolder temp;
    juce::File cacheFolder = temp / "resized_image_cache";
    std::unique_ptr<BackgroundImageCacheAndRescaler> cache =
        std::make_unique<BackgroundImageCacheAndRescaler> (cacheFolder);
};

} // namespace

//==============================================================================
TEST (ScaledImageKey, IsTheHashOfTheSizedNameBesideTheSource)
{
    const juce::File source ("/art/cover.jpg");
    const juce::String text ("/art/cover200x120xx9.jpg");

    // Repeats the hash by hand: the slash gives 47, then the a gives 47 * 101 + 97 = 4844.
    // Twenty-four characters overflow 64 bits, which an unsigned type turns into a defined
    // wrap-around. The key is part of the disk file's name, so a changed formula would miss files
    // already stored.
    std::uint64_t expected = 0;
    for (auto c : {'/', 'a', 'r', 't', '/', 'c', 'o', 'v', 'e', 'r', '2', '0',
                   '0', 'x', '1', '2', '0', 'x', 'x', '9', '.', 'j', 'p', 'g'})
        expected = expected * 101 + (std::uint64_t)c;

    EXPECT_EQ (BackgroundImageCacheAndRescaler::makeScaledImageKey (source, 200, 120, 9),
               (juce::int64)expected);
    EXPECT_EQ (BackgroundImageCacheAndRescaler::makeScaledImageKey (source, 200, 120, 9), text.hashCode64());

    // A source without an extension gives a name without one.
    EXPECT_EQ (BackgroundImageCacheAndRescaler::makeScaledImageKey (juce::File ("/art/cover"), 1, 2, 3),
               juce::String ("/art/cover1x2xx3").hashCode64());

    // Size and style each change the key.
    const auto key = BackgroundImageCacheAndRescaler::makeScaledImageKey (source, 200, 120, 9);
    EXPECT_NE (key, BackgroundImageCacheAndRescaler::makeScaledImageKey (source, 120, 200, 9));
    EXPECT_NE (key, BackgroundImageCacheAndRescaler::makeScaledImageKey (source, 200, 120, 4));
    EXPECT_NE (
        key, BackgroundImageCacheAndRescaler::makeScaledImageKey (juce::File ("/art/back.jpg"), 200, 120, 9));
}

//==============================================================================
TEST (ScaledImageDiskCache, MovesAFileOutOfTheWayAndExpiresOldFiles)
{
    svtest::TempFolder temp;
    const auto folder = temp / "resized_image_cache";
    const auto now = juce::Time::getCurrentTime();

    // An ordinary file sits where the cache folder belongs. The constructor must rename it,
    // keeping its contents, and then make the folder under the freed name.
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
    {
        const BackgroundImageCacheAndRescaler::DiskCache cache (folder, now);
        EXPECT_TRUE (folder.isDirectory());
        EXPECT_EQ ((temp / "resized_image_cache(2)").loadFileAsString(), "in the way");
    }

    // The age limit lies somewhere between 6.9 and 8 days; the exact boundary is left open.
    struct Entry
    {
        const char* name;
        double daysOld;
        bool kept;
    } entries[] = {{"fresh_1", 0.0, true},
                   {"six_days_2", 6.9, true},
                   {"eight_days_3", 8.0, false},
                   {"ancient_4", 400.0, false}};

    for (const auto& e : entries)
    {
        const auto file = folder.getChildFile (e.name);
        ASSERT_TRUE (file.replaceWithText ("x"));
        // Set after the text, since writing stamps the file with the present time. Counting back
        // from the now that the cache receives keeps the ages exact however slow the test is.
        ASSERT_TRUE (file.setLastModificationTime (now - juce::RelativeTime::days (e.daysOld)));
    }

    // Thirty days old, yet it must survive, as only files expire.
    const auto subfolder = folder.getChildFile ("old_folder");
    ASSERT_TRUE (subfolder.createDirectory());
    ASSERT_TRUE (subfolder.setLastModificationTime (now - juce::RelativeTime::days (30)));

    // Expiry happens in the constructor, so a second cache on the same folder does the clean-up.
    const BackgroundImageCacheAndRescaler::DiskCache cache (folder, now);

    for (const auto& e : entries)
        EXPECT_EQ (folder.getChildFile (e.name).existsAsFile(), e.kept) << e.name;

    EXPECT_TRUE (subfolder.isDirectory());
}

TEST (ScaledImageDiskCache, NamesFilesByKeyAndDeletesWhatDoesNotDecode)
{
    svtest::TempFolder temp;
    const BackgroundImageCacheAndRescaler::DiskCache cache (temp / "cache", juce::Time::getCurrentTime());
    const juce::File source ("/art/cover.jpg");

    // Keys are signed, so a minus sign can follow the underscore.
    EXPECT_EQ (cache.getDiskCacheFile (-123, source), (temp / "cache").getChildFile ("cover_-123"));
    EXPECT_EQ (cache.getDiskCacheFile (42, source).getFileName(), "cover_42");

    // A PNG cut short: null and deleted.
    const auto png = encodePng (makeFilledImage (64, 64, juce::Colours::red));
    // A PNG's signature and header chunk take 33 bytes, so 60 bytes let the header parse before
    // the data breaks off.
    ASSERT_TRUE (cache.getDiskCacheFile (5, source).replaceWithData (png.getData(), 60));
    EXPECT_FALSE (cache.loadFromDiskCache (5, source).isValid());
    EXPECT_FALSE (cache.getDiskCacheFile (5, source).exists());

    // Missing: null.
    EXPECT_FALSE (cache.loadFromDiskCache (1, source).isValid());

    // Not a PNG: null, and deleted so that it is made again.
    ASSERT_TRUE (cache.getDiskCacheFile (2, source).replaceWithText ("not a png"));
    EXPECT_FALSE (cache.loadFromDiskCache (2, source).isValid());
    EXPECT_FALSE (cache.getDiskCacheFile (2, source).exists());

    // A folder in the way: null, left alone.
    ASSERT_TRUE (cache.getDiskCacheFile (3, source).createDirectory());
    EXPECT_FALSE (cache.loadFromDiskCache (3, source).isValid());
    EXPECT_TRUE (cache.getDiskCacheFile (3, source).isDirectory());

    writePng (cache.getDiskCacheFile (4, source), juce::Colours::red, 5, 7);
    const auto stored = cache.loadFromDiskCache (4, source);
    ASSERT_TRUE (stored.isValid());
    EXPECT_EQ (stored.getBounds(), juce::Rectangle<int> (0, 0, 5, 7));
}

//==============================================================================
TEST (RenderStyledImage, EachStyleGivesItsSizeAndShape)
{
    const auto source = makeFilledImage (80, 40, juce::Colours::red);
    // Opaque, so a corner with alpha 0 below also shows that the backdrop was not painted there.
    const juce::Colour backdrop (0xfff0f0f0);

    // Pairs a style and a requested size with the bounds of the result. An empty request is not
    // always refused: styles 0 and 2 fall back to 1 by 1 for a width of 0 or -1, while style 3
    // gives a null image. Style 6 ignores the request, and style -1 still gives the size asked
    // for.
    struct Case
    {
        int style, width, height;
        juce::Rectangle<int> expectedBounds; // empty: no image
    } cases[] = {
        {0, 30, 20, {0, 0, 30, 20}},  {0, 0, 20, {0, 0, 1, 1}},     {1, 30, 20, {0, 0, 30, 20}},
        {2, -1, 5, {0, 0, 1, 1}},     {3, 30, 20, {0, 0, 30, 20}},  {3, 0, 20, {}},
        {4, 60, 60, {0, 0, 60, 60}},  {5, 60, 60, {0, 0, 60, 60}},  {6, 30, 20, {0, 0, 150, 150}},
        {7, 30, 20, {0, 0, 30, 20}},  {8, 60, 60, {0, 0, 60, 60}},  {9, 60, 60, {0, 0, 60, 60}},
        {10, 60, 60, {0, 0, 60, 60}}, {11, 60, 60, {0, 0, 60, 60}}, {12, 30, 20, {0, 0, 30, 20}},
        {-1, 30, 20, {0, 0, 30, 20}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("style " + juce::String (c.style) + " at " + juce::String (c.width) + "x" +
                      juce::String (c.height));
        const auto image = BackgroundImageCacheAndRescaler::renderStyledImage (
            source, {0, 0, c.width, c.height}, c.style, backdrop);
        EXPECT_EQ (image.isValid(), !c.expectedBounds.isEmpty());

        if (image.isValid())
        {
            EXPECT_EQ (image.getBounds(), c.expectedBounds);
        }
    }

    // The corners that a style rounds are cut away; the others and the middle keep the source.
    struct Corners
    {
        int style;
        bool topLeft, topRight, bottomLeft, bottomRight;
    } corners[] = {
        {4, true, true, false, false},   {5, true, true, false, false}, {8, true, false, true, false},
        {9, true, true, true, true},     {10, true, true, true, true},  {11, true, true, true, true},
        {3, false, false, false, false},
    };

    for (const auto& c : corners)
    {
        SCOPED_TRACE ("style " + juce::String (c.style));
        const auto image =
            BackgroundImageCacheAndRescaler::renderStyledImage (source, {0, 0, 60, 60}, c.style, backdrop);
        ASSERT_TRUE (image.isValid());
        // A flag of true means that the corner pixel is fully transparent. The last pixel of 60 is
        // at 59, so these are the outermost points. Styles 4 and 5 cut the top pair, 8 the left
        // pair and 9 to 11 all four.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha() == 0, c.topLeft);
        EXPECT_EQ (image.getPixelAt (59, 0).getAlpha() == 0, c.topRight);
        EXPECT_EQ (image.getPixelAt (0, 59).getAlpha() == 0, c.bottomLeft);
        EXPECT_EQ (image.getPixelAt (59, 59).getAlpha() == 0, c.bottomRight);
        EXPECT_EQ (image.getPixelAt (30, 30).getARGB(), juce::Colours::red.getARGB());
    }
}

//==============================================================================
TEST_F (ScaledImageCacheTest, MakesTheImageInTheBackgroundAndKeepsItOnDisk)
{
    const auto source = temp / "cover.png";
    writePng (source, juce::Colours::red);

    auto first = waitForScaledImage (*cache, source, 32, 24, 3, true);
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (0, 0, 32, 24));
    EXPECT_EQ (first.getPixelAt (16, 12).getARGB(), juce::Colours::red.getARGB());

    // The key is built from the path, size and style but not from the picture, which is why the
    // replaced source below still finds its old copy.
    const auto key = BackgroundImageCacheAndRescaler::makeScaledImageKey (source, 32, 24, 3);
    const auto diskFile = cacheFolder.getChildFile ("cover_" + juce::String (key));
    EXPECT_TRUE (diskFile.existsAsFile());

    // A source replaced in place keeps its scaled copy from disk, once memory has forgotten it.
    writePng (source, juce::Colours::blue);
    // The handle must go first, as an image that someone still refers to is not released.
    first = {};
    dropUnusedImages();
    // Proves that memory misses, so the red pixel below can only come from disk; the source is
    // blue by now.
    EXPECT_FALSE (juce::ImageCache::getFromHashCode (key).isValid());

    auto fromDisk = waitForScaledImage (*cache, source, 32, 24, 3, true);
    ASSERT_TRUE (fromDisk.isValid());
    EXPECT_EQ (fromDisk.getPixelAt (16, 12).getARGB(), juce::Colours::red.getARGB());

    // Without the disk cache the new source is scaled.
    fromDisk = {};
    dropUnusedImages();
    // The copy loaded above was red, so blue shows that with the flag off the source is read anew.
    const auto fresh = waitForScaledImage (*cache, source, 32, 24, 3, false);
    ASSERT_TRUE (fresh.isValid());
    EXPECT_EQ (fresh.getPixelAt (16, 12).getARGB(), juce::Colours::blue.getARGB());

    // Style 6 is always 150 x 150, stored under the size that was asked for.
    const auto backdrop = waitForScaledImage (*cache, source, 20, 10, 6, false);
    EXPECT_EQ (backdrop.getBounds(), juce::Rectangle<int> (0, 0, 150, 150));
}

TEST_F (ScaledImageCacheTest, SourceThatDoesNotDecodeGivesNoImageAndIsTriedAgain)
{
    const auto source = temp / "broken.png";
    ASSERT_TRUE (source.replaceWithText ("not an image at all"));

    // A good source would also give null here, as its job has only just started. What counts is
    // the state after the job has ended.
    EXPECT_FALSE (cache->getScaledImage (source, 10, 10, 3, true).isValid());
    ASSERT_TRUE (svtest::pumpMessagesUntil ([] { return liveScaleJobCount.load() == 0; }));

    EXPECT_FALSE (cache->getScaledImage (source, 10, 10, 3, true).isValid());
    EXPECT_FALSE (cache->getScaledImage (temp / "missing.png", 10, 10, 3, true).isValid());

    // A PNG cut short: its header is fine, its pixels are missing.
    const auto truncated = temp / "truncated.png";
    const auto png = encodePng (makeFilledImage (64, 64, juce::Colours::red));
    ASSERT_TRUE (truncated.replaceWithData (png.getData(), png.getSize() / 2));
    EXPECT_FALSE (cache->getScaledImage (truncated, 10, 10, 3, true).isValid());

    // The same for a JPEG file: the decoders report damage rather than taking the process down.
    const auto truncatedJpeg = temp / "truncated.jpg";
    juce::MemoryOutputStream jpeg;
    ASSERT_TRUE (
        juce::JPEGImageFormat().writeImageToStream (makeFilledImage (64, 64, juce::Colours::red), jpeg));
    ASSERT_TRUE (truncatedJpeg.replaceWithData (jpeg.getData(), jpeg.getDataSize() / 3));
    EXPECT_FALSE (cache->getScaledImage (truncatedJpeg, 10, 10, 3, true).isValid());
    ASSERT_TRUE (svtest::pumpMessagesUntil ([] { return liveScaleJobCount.load() == 0; }));

    // With the jobs gone, failure must have left nothing behind: no image in memory under this
    // key, and no disk file although each request allowed one.
    EXPECT_FALSE (juce::ImageCache::getFromHashCode (
                      BackgroundImageCacheAndRescaler::makeScaledImageKey (source, 10, 10, 3))
                      .isValid());
    EXPECT_EQ (cacheFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (ScaledImageCacheTest, OneJobPerPendingKey)
{
    // A named pipe holds the job in the source's open() until the test writes the picture, so
    // the key stays pending for as long as the test needs, on a real pool thread.
    const auto source = temp / "slow.png";
    ASSERT_EQ (::mkfifo (source.getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_FALSE (cache->getScaledImage (source, 40, 30, 3, false).isValid());
    // The count is already 1 when the request returns, and it cannot fall back yet, because
    // opening a pipe for reading blocks until a writer comes.
    EXPECT_EQ (liveScaleJobCount.load(), 1);

    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (cache->getScaledImage (source, 40, 30, 3, false).isValid());

    EXPECT_EQ (liveScaleJobCount.load(), 1);

    // Releases the job. The picture is written only once the job has the pipe open for reading:
    // bytes written before that would be dropped when the writer closes, and the job would then
    // wait for a writer for ever. A non-blocking open for writing succeeds only once a reader
    // is there.
    {
        int fd = -1;

        // 2000 tries, 10 ms apart, give the pool thread about 20 seconds to reach its open().
        for (int attempt = 0; attempt < 2000 && fd < 0; ++attempt)
        {
            fd = ::open (source.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

            if (fd < 0)
                juce::Thread::sleep (10);
        }

        ASSERT_GE (fd, 0) << "the job never opened its source";
        const auto png = encodePng (makeFilledImage (8, 6, juce::Colours::green));
        // The encoded 8 by 6 picture is small enough for the pipe to take in one write. Closing
        // the descriptor then gives the reader its end of file.
        EXPECT_EQ (::write (fd, png.getData(), png.getSize()), (ssize_t)png.getSize());
        ::close (fd);
    }

    // Each poll must join the pending job or find its result. A second job would open the pipe
    // again and block there, as no writer is left.
    const auto image = waitForScaledImage (*cache, source, 40, 30, 3, false);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 40, 30));
    EXPECT_EQ (liveScaleJobCount.load(), 0);
}

TEST_F (ScaledImageCacheTest, NoJobOutlivesTheCache)
{
    const auto source = temp / "big.png";
    writePng (source, juce::Colours::orange, 1200, 900);

    // Sizes 10 to 209 make 200 different keys, so no request can join another's job. The large
    // source keeps the jobs busy long enough for some to be left when the cache goes.
    for (int size = 10; size < 210; ++size)
        EXPECT_FALSE (cache->getScaledImage (source, size, size, 9, true).isValid());

    // Guards the test itself: without live jobs the reset below would prove nothing.
    EXPECT_GT (liveScaleJobCount.load(), 0);
    cache.reset();
    // No messages are pumped after the reset, so the destructor itself must have ended every job,
    // queued or running.
    EXPECT_EQ (liveScaleJobCount.load(), 0);
}

} // namespace scaledcachetest
