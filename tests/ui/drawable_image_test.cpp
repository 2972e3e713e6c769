// The drawable image against a scaled-image cache of its own: the states and what moves between
// them, the pixel size from an injected display scale, the rule for components off screen, and
// listeners that delete the image while they are told about it.

#include <common/sv_test_support.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_drawable_image.h>
#include <ui/sv_image_resamplers.h>

#include <gtest/gtest.h>

namespace drawableimagetest
{
namespace
{
const juce::Colour sourceColour (0xff2080c0);

void writeSourcePng (const juce::File& file)
{
    juce::Image image (juce::Image::ARGB, 64, 48, false, juce::SoftwareImageType());
    image.clear (image.getBounds(), sourceColour);
    juce::MemoryOutputStream out;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
}

/** Counts its calls; may run something inside the call. */
struct CountingListener : public SvDrawableImage::Listener
{
    void drawableImageChanged (SvDrawableImage* image) override
    {
        ++calls;
        lastImage = image;

        if (onCall)
            onCall();
    }

    int calls = 0;
    SvDrawableImage* lastImage = nullptr;
    std::function<void()> onCall;
};

/** Holds the count of scale jobs above the off-screen limit while it lives, as if many views
    had asked at once.
*/
struct BusyScaleJobs
{
    BusyScaleJobs() { liveScaleJobCount += extra; }
    ~BusyScaleJobs() { liveScaleJobCount -= extra; }

    const int extra = SvDrawableImage::maxJobsForOffScreenRequests + 1;
};

class DrawableImageTest : public ::testing::Test
{
protected:
    void SetUp() override { writeSourcePng (source); }

    void TearDown() override
    {
        cache.reset();
        juce::ImageCache::releaseUnusedImages();
    }

    std::unique_ptr<SvDrawableImage> makeImage (double scale = 1.0)
    {
        auto image = std::make_unique<SvDrawableImage> (source, 3, 0);
        image->setImageCache (cache.get());
        image->setDisplayScaleSource ([scale] { return scale; });
        return image;
    }

    bool waitUntilReady (SvDrawableImage& image)
    {
        return svtest::pumpMessagesUntil ([&] { return image.getState() == SvDrawableImage::ready; });
    }

    svtest::TempFolder temp;
    juce::File source = temp / "cover.png";
    std::unique_ptr<BackgroundImageCacheAndRescaler> cache =
        std::make_unique<BackgroundImageCacheAndRescaler> (temp / "resized_image_cache");
};
} // namespace

//==============================================================================
TEST (DrawableImagePixelSize, IsTheSizeAtTheDisplayScaleRoundedHalfToEven)
{
    const struct
    {
        int width, height;
        double scale;
        juce::Point<int> expected;
    } cases[] = {
        {100, 60, 1.5, {150, 90}}, {100, 60, 1.0, {100, 60}}, {3, 5, 1.5, {4, 8}}, // 4.5 and 7.5
        {1, 3, 0.5, {0, 2}},                                                       // 0.5 and 1.5
        {7, 7, 1.25, {9, 9}},                                                      // 8.75
    };

    for (const auto& c : cases)
        EXPECT_EQ (SvDrawableImage::getPixelSize (c.width, c.height, c.scale), c.expected)
            << c.width << " x " << c.height << " at " << c.scale;
}

TEST_F (DrawableImageTest, AsksOnceSizedWaitsThenShowsTheImageAtTheDisplaysPixels)
{
    auto image = makeImage (1.5);
    CountingListener listener;
    image->addListener (&listener);
    image->addListener (&listener);

    EXPECT_EQ (image->getState(), SvDrawableImage::notRequested);

    image->setSize (100, 60);
    EXPECT_EQ (image->getState(), SvDrawableImage::waiting) << "the first request only starts the job";

    ASSERT_TRUE (waitUntilReady (*image));
    EXPECT_EQ (image->getImage().getBounds(), juce::Rectangle<int> (0, 0, 150, 90));
    EXPECT_EQ (listener.calls, 1) << "a listener added twice hears once";
    EXPECT_EQ (listener.lastImage, image.get());

    // Drawn stretched over the component, so the logical pixels show the source's colour.
    const auto snapshot = image->createComponentSnapshot (image->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (snapshot.getPixelAt (50, 30), sourceColour);
}

TEST_F (DrawableImageTest, AComponentWithoutAreaNeverAsksAndShowsTheBackground)
{
    for (auto size : {juce::Point<int> (0, 40), juce::Point<int> (40, 0)})
    {
        auto image = makeImage();
        image->setSize (size.x, size.y);
        svtest::pumpMessagesFor (300);

        EXPECT_EQ (image->getState(), SvDrawableImage::notRequested);
        EXPECT_EQ (liveScaleJobCount.load(), 0);
    }

    // Painting asks too; while there is no image (here: never, the file is missing) the
    // background shows.
    SvDrawableImage image (temp / "missing.png", 3, 0);
    image.setImageCache (cache.get());
    image.setSize (20, 20);
    juce::Image canvas (juce::Image::ARGB, 20, 20, true, juce::SoftwareImageType());
    {
        juce::Graphics g (canvas);
        image.paintEntireComponent (g, true);
    }
    EXPECT_EQ (image.getState(), SvDrawableImage::waiting);
    EXPECT_EQ (canvas.getPixelAt (10, 10), SvColours::bg);
}

TEST_F (DrawableImageTest, ResizingKeepsTheImageUntilTheNewSizeArrives)
{
    auto image = makeImage();
    image->setSize (40, 30);
    ASSERT_TRUE (waitUntilReady (*image));
    const auto first = image->getImage();

    image->setSize (40, 30);
    EXPECT_EQ (image->getState(), SvDrawableImage::ready);
    EXPECT_EQ (image->getImage(), first) << "the same size asks nothing";

    image->setSize (80, 60);
    EXPECT_EQ (image->getState(), SvDrawableImage::waiting) << "another size asks again at once";
    EXPECT_EQ (image->getImage(), first) << "the old image shows meanwhile";

    ASSERT_TRUE (waitUntilReady (*image));
    EXPECT_EQ (image->getImage().getBounds(), juce::Rectangle<int> (0, 0, 80, 60));
}

TEST_F (DrawableImageTest, OffScreenItHoldsItsRequestBackWhileManyJobsWait)
{
    auto image = makeImage();
    EXPECT_FALSE (image->isOnScreen());

    {
        BusyScaleJobs busy;
        image->setSize (30, 30);
        EXPECT_EQ (image->getState(), SvDrawableImage::notRequested);
    }

    // Once the jobs are done, the slow timer asks.
    ASSERT_TRUE (waitUntilReady (*image));

    // A ready image has no timer running; resized off screen while busy, it must still ask
    // once the jobs are done.
    {
        BusyScaleJobs busy;
        image->setSize (31, 31);
        EXPECT_EQ (image->getState(), SvDrawableImage::notRequested);
    }

    ASSERT_TRUE (waitUntilReady (*image));
    EXPECT_EQ (image->getImage().getWidth(), 31);

    // On screen it asks whatever the count.
    auto shown = makeImage();
    shown->setBounds (10, 10, 32, 32);
    shown->addToDesktop (0);
    shown->setVisible (true);
    ASSERT_TRUE (shown->isOnScreen());

    BusyScaleJobs busy;
    shown->setSize (33, 33);
    EXPECT_EQ (shown->getState(), SvDrawableImage::waiting);
}

TEST_F (DrawableImageTest, AListenerMayDeleteTheImageWhileBeingTold)
{
    // An image already in memory is delivered inside setSize(); one still being made arrives on
    // the timer; one that a paint finds is told after the paint, since deleting a component
    // while it paints would pull the graphics out from under the painter.
    enum class Delivery
    {
        whileSized,
        byTimer,
        whilePainting
    };

    const struct
    {
        const char* description;
        Delivery delivery;
    } cases[] = {
        {"delivered while sized", Delivery::whileSized},
        {"delivered by the timer", Delivery::byTimer},
        {"delivered while painting", Delivery::whilePainting},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        juce::ImageCache::releaseUnusedImages();

        auto keeper = makeImage();

        if (c.delivery == Delivery::whileSized)
        {
            keeper->setSize (24, 24);
            ASSERT_TRUE (waitUntilReady (*keeper));
        }

        auto image = makeImage();
        CountingListener deleting, removedByOther, earlier;
        deleting.onCall = [&]
        {
            image->removeListener (&removedByOther);
            image.reset();
        };

        image->addListener (&earlier);
        image->addListener (&removedByOther);
        image->addListener (&deleting); // told first: the most recently added

        image->setSize (24, 24);

        if (c.delivery == Delivery::whilePainting)
        {
            ASSERT_EQ (image->getState(), SvDrawableImage::waiting);

            // Waits for the job without delivering messages, so the component's timer cannot
            // take the image first.
            const auto key = BackgroundImageCacheAndRescaler::makeScaledImageKey (source, 24, 24, 3);

            for (int i = 0; i < 2000 && !juce::ImageCache::getFromHashCode (key).isValid(); ++i)
                juce::Thread::sleep (5);

            juce::Image canvas (juce::Image::ARGB, 24, 24, true, juce::SoftwareImageType());
            {
                juce::Graphics g (canvas);
                image->paintEntireComponent (g, true);
            }

            ASSERT_NE (image, nullptr) << "not told during the paint";
            EXPECT_EQ (canvas.getPixelAt (12, 12), sourceColour);
        }

        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return image == nullptr; }));
        EXPECT_EQ (deleting.calls, 1);
        EXPECT_EQ (removedByOther.calls, 0);
        EXPECT_EQ (earlier.calls, 0) << "the list went with the image";
    }
}

} // namespace drawableimagetest
