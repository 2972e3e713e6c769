// The image rescaler against JUCE's own high-quality rescale, and thumbnails made through the
// scaled-image cache from request to the moment every one of them is ready.

#include <ui/sv_image_resamplers.h>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
// The fixed seed and call order give the same picture for the same size, so the figures of two
// runs rest on equal pixels.
juce::Image makePhotoLikeImage (int width, int height)
{
    // With false the pixels may start uninitialised, so the opaque gradient has to fill the whole
    // image before the translucent ellipses blend into it.
    juce::Image image (juce::Image::ARGB, width, height, false);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colours::darkorange, 0.0f, 0.0f, juce::Colours::navy,
                                             (float)width, (float)height, false));
    g.fillAll();
    juce::Random random (42);

    for (int i = 0; i < 200; ++i)
    {
        g.setColour (juce::Colour (random.nextInt()).withAlpha (0.6f));
        g.fillEllipse ((float)random.nextInt (width), (float)random.nextInt (height), (float)(width / 10),
                       (float)(height / 12));
    }

    return image;
}

// Keeps one square image per size for the life of the process. The returned reference stays good
// when other sizes are added, since a std::map does not move its elements.
const juce::Image& getSourceImage (int size)
{
    static std::map<int, juce::Image> images;

    // A size not seen before gets a null image here, which the isValid() test then replaces.
    auto& image = images[size];

    if (!image.isValid())
        image = makePhotoLikeImage (size, size);

    return image;
}

void rescaleImageRow (benchmark::State& state)
{
    const auto& source = getSourceImage ((int)state.range (0));
    const auto target = (int)state.range (1);

    // The source is fetched before the loop, so drawing it is never timed.
    for (auto _ : state)
        benchmark::DoNotOptimize (rescaleImage (source, target, target));

    state.counters["images_per_s"] =
        benchmark::Counter ((double)state.iterations(), benchmark::Counter::kIsRate);
}

void juceRescaledRow (benchmark::State& state)
{
    const auto& source = getSourceImage ((int)state.range (0));
    const auto target = (int)state.range (1);

    for (auto _ : state)
        benchmark::DoNotOptimize (source.rescaled (target, target, juce::Graphics::highResamplingQuality));

    state.counters["images_per_s"] =
        benchmark::Counter ((double)state.iterations(), benchmark::Counter::kIsRate);
}

/** 50 photo-like PNG files of 800 x 600, written once. */
juce::Array<juce::File> getThumbnailSources()
{
    static juce::TemporaryFile folderHolder;
    static juce::Array<juce::File> files;

    if (files.isEmpty())
    {
        const auto folder = folderHolder.getFile();
        folder.createDirectory();

        for (int i = 0; i < 50; ++i)
        {
            const auto file = folder.getChildFile ("cover" + juce::String (i) + ".png");
            // Going out of scope at the end of each pass flushes and closes the stream, so the PNG
            // is on disk before the list is returned.
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (makePhotoLikeImage (800, 600), out);
            files.add (file);
        }
    }

    return files;
}

/** 200 thumbnails (50 files at 4 sizes, rounded corners) requested at once, until all are ready.
    Argument: 1 with the disk cache (cold: a fresh folder each time), 0 without.
*/
void cacheThumbnails (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    const auto sources = getThumbnailSources();
    const bool useDiskCache = state.range (0) != 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        // Drops what earlier passes left in JUCE's shared image cache and nobody holds any more,
        // so that a pass does not start with it.
        juce::ImageCache::releaseUnusedImages();
        juce::TemporaryFile diskFolder;
        auto cache = std::make_unique<BackgroundImageCacheAndRescaler> (diskFolder.getFile());
        state.ResumeTiming();

        int ready = 0;

        while (ready < 200)
        {
            // Every round asks for all 200 again, so the count restarts. Added up, rounds of 120
            // and 130 would give 250 and end the loop with 70 thumbnails outstanding.
            ready = 0;

            for (auto& source : sources)
                for (int size : {48, 96, 150, 200})
                    if (cache->getScaledImage (source, size, size, 9, useDiskCache).isValid())
                        ++ready;

            // Running the message loop lets pending callbacks arrive between rounds; the round
            // that finds all 200 skips this wait.
            if (ready < 200)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        state.PauseTiming();
        cache.reset();
        diskFolder.getFile().deleteRecursively();
        state.ResumeTiming();
    }
}

} // namespace

// The pairs are source and target side: shrinking to a fifth and a twentieth, then enlarging
// threefold.
BENCHMARK (rescaleImageRow)
    ->Name ("rescaleImage")
    ->Args ({1000, 200})
    ->Args ({3000, 150})
    ->Args ({400, 1200})
    ->Unit (benchmark::kMillisecond);
BENCHMARK (juceRescaledRow)
    ->Name ("juce_rescaled_high")
    ->Args ({1000, 200})
    ->Args ({3000, 150})
    ->Args ({400, 1200})
    ->Unit (benchmark::kMillisecond);
// Wall-clock time is what counts here, as CPU time would leave out the waits in the message loop.
BENCHMARK (cacheThumbnails)
    ->Name ("cache_200_thumbnails")
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
