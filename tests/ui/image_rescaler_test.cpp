/*
 * Checks the image rescaler from its smallest parts up: the filter table and kernels, the
 * contributor table that turns a kernel into per-pixel weights, the row-by-row engine, and whole
 * images through rescaleImage. Test images come from a colour function, so a transposed or
 * expected image can be stated by formula. The last two tests work as a pair: the parent starts
 * this program again with a filter and an environment variable, and the child test skips itself
 * unless that variable is set. The child needs its own process because the resizer switch is read
 * once and would otherwise affect the other tests.
 */
#include <common/sv_child_program.h>
#include <common/sv_test_support.h>
#include <ui/sv_image_resamplers.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include <sys/wait.h>

namespace juce
{
// Where JUCE's application start-up keeps the program's arguments, read by
// JUCEApplicationBase::getCommandLineParameterArray(); the test program's own main never sets it.
extern const char* const* juce_argv;
extern int juce_argc;
} // namespace juce

namespace rescalertest
{

namespace
{
juce::Image makeImage (juce::Image::PixelFormat format, int width, int height,
                       const std::function<juce::Colour (int, int)>& colourAt)
{
    // The software type keeps pixels in ordinary memory, so no native image or display is
    // involved. The image is cleared first, which leaves alpha 0 wherever nothing is drawn.
    juce::Image image (format, width, height, true, juce::SoftwareImageType());

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, colourAt (x, y));

    return image;
}

/** A byte through the rescaler's float conversion and its 4096-level way back. */
int quantised (int byte)
{
    // Byte 200 gives 200 / 255 * 4096 + 0.5 = 3213.05, so level 3213, which comes back as 200.
    // Byte 255 gives level 4096, which the limit brings down to 4095, and that still comes back as
    // 255. A level is about a sixteenth of a byte step, so the rounding here never moves a byte to
    // its neighbour.
    const auto level = juce::jlimit (0, 4095, (int)(byte / 255.0f * 4096.0f + 0.5f));
    return juce::jlimit (0, 255, (int)((255.0f * (float)level) / 4096.0f + 0.5f));
}

/** The largest difference of any channel of any pixel; the sizes must match. */
int maxDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;

    // Only the bounds of the first image are walked, which is why the caller must pass equal
    // sizes.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            // The channels are bytes that are promoted to int before the subtraction, so a
            // negative difference survives until abs.
            largest = std::max ({largest, std::abs (p.getRed() - q.getRed()),
                                 std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()),
                                 std::abs (p.getAlpha() - q.getAlpha())});
        }

    return largest;
}

// The casts wrap at 256, which gives sharp jumps between neighbours: x = 7, y = 0 has red 259,
// stored as 3. Alpha is full, so premultiplying leaves the colour bytes as they are and they can
// be compared directly.
juce::Colour patternColour (int x, int y)
{
    return juce::Colour ((juce::uint8) (x * 37 + y * 11), (juce::uint8) (y * 53 + 7),
                         (juce::uint8) (x * y * 5), 1.0f);
}

} // namespace

//==============================================================================
TEST (ResamplingFilters, RegistryHoldsTheSixteenFiltersInOrderWithKernelsZeroAtTheirSupport)
{
    // The two arrays run in parallel, and position counts: entry i of the registry must have
    // names[i] and supports[i].
    const char* names[] = {"box",          "tent",     "bell",       "b-spline",         "mitchell",
                           "lanczos3",     "blackman", "lanczos4",   "lanczos6",         "lanczos12",
                           "kaiser",       "gaussian", "catmullrom", "quadratic_interp", "quadratic_approx",
                           "quadratic_mix"};
    const float supports[] = {0.5f, 1.0f,  1.5f, 2.0f,  2.0f, 3.0f, 3.0f, 4.0f,
                              6.0f, 12.0f, 3.0f, 1.25f, 2.0f, 1.5f, 1.5f, 1.5f};

    const auto& filters = getResamplingFilters();
    ASSERT_EQ (filters.size(), 16u);

    for (size_t i = 0; i < filters.size(); ++i)
    {
        SCOPED_TRACE (names[i]);
        EXPECT_STREQ (filters[i].name, names[i]);
        // Exact comparison is fair here, as each support is a multiple of a quarter and so has an
        // exact float value.
        EXPECT_EQ (filters[i].support, supports[i]);
        // The support is an exclusive bound: a sample lying exactly on it already weighs nothing,
        // so taps there can be dropped without changing a sum.
        EXPECT_EQ (filters[i].kernel (filters[i].support), 0.0f);
        EXPECT_EQ (filters[i].kernel (filters[i].support + 0.5f), 0.0f);
        // Comparing addresses shows that the lookup returns the registry's own entry and not a
        // copy.
        EXPECT_EQ (findResamplingFilter (names[i]), &filters[i]);
    }

    // Names match in full and by case; a miss is a null pointer, which callers have to check
    // before they use the kernel.
    EXPECT_EQ (findResamplingFilter ("Lanczos4"), nullptr);
    EXPECT_EQ (findResamplingFilter ("lanczos"), nullptr);
}

TEST (ResamplingFilters, KernelValuesAtKnownPoints)
{
    // The box pair shows a half-open interval: -0.5 counts and 0.5 does not, so a sample on the
    // border of two pixels belongs to just one of them. The Lanczos cases at 0 cover the point
    // where sinc would be 0 / 0 and the limit 1 is needed. Others follow by hand, such as tent at
    // 0.25, 1 - 0.25 = 0.75, and bell at 1, 0.5 * (1.5 - 1)^2 = 0.125.
    struct Case
    {
        const char* filter;
        float t, expected;
    } cases[] = {
        {"box", -0.5f, 1.0f},
        {"box", 0.5f, 0.0f},
        {"tent", 0.25f, 0.75f},
        {"bell", 1.0f, 0.125f},
        {"b-spline", 0.0f, 2.0f / 3.0f},
        {"mitchell", 0.0f, 0.8888889f},
        {"catmullrom", 1.0f, 0.0f},
        {"lanczos4", 0.0f, 1.0f},
        {"lanczos4", 1.0f, 0.0f},
        {"lanczos3", -2.0f, 0.0f},
        {"kaiser", 0.0f, 1.0f},
        {"quadratic_interp", 0.0f, 1.0f},
        {"quadratic_approx", 0.5f, 0.5f},
        {"gaussian", 0.0f, 0.7978845f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.filter) + " at " + juce::String (c.t));
        // The lookup result is used unchecked, so a name added to the cases must be in the
        // registry.
        EXPECT_NEAR (findResamplingFilter (c.filter)->kernel (c.t), c.expected, 1e-6);
    }
}

TEST (ContributorTable, EveryPositionsWeightsSumToOneAndStayInsideTheSource)
{
    const auto& lanczos = *findResamplingFilter ("lanczos4");

    // Only the first pair spells out its type; the other braces take theirs from it. The list
    // mixes equal, enlarging and reducing sizes, and with a source of 1 or 3 pixels the kernel
    // reaches past both ends, so the edge handling is exercised.
    for (auto [from, to] : {std::pair{10, 10}, {1, 7}, {7, 1}, {100, 33}, {33, 100}, {640, 3}, {3, 640}})
    {
        SCOPED_TRACE (juce::String (from) + " -> " + juce::String (to));
        const auto table = ContributorTable::build (from, to, lanczos);
        ASSERT_NE (table, nullptr);
        ASSERT_EQ ((int)table->lists.size(), to);

        for (const auto& list : table->lists)
        {
            // An empty list would leave a destination pixel with nothing to be computed from.
            ASSERT_GT (list.count, 0);
            // Adding up in double keeps the test's own rounding far below the tolerance.
            double sum = 0.0;

            for (int j = 0; j < list.count; ++j)
            {
                EXPECT_LT ((int)list.first[j].sourceIndex, from);
                sum += list.first[j].weight;
            }

            EXPECT_NEAR (sum, 1.0, 1e-5); // summed in float, fixed up to exactly 1 there
        }
    }

    // At the same size the neighbours' weights are flushed to zero: each pixel takes only itself.
    const auto same = ContributorTable::build (10, 10, lanczos);

    // At equal sizes the pixel centres coincide, so the neighbours lie at whole distances, where
    // Lanczos is zero apart from float residue. Once that residue is gone, one tap of weight
    // exactly 1 remains.
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_EQ (same->lists[(size_t)i].count, 1);
        EXPECT_EQ (same->lists[(size_t)i].first->sourceIndex, i);
        EXPECT_EQ (same->lists[(size_t)i].first->weight, 1.0f);
    }
}

//==============================================================================
TEST (RescaleImage, AtTheSameSizeEveryPixelKeepsItsValueUpToQuantisation)
{
    for (auto format : {juce::Image::RGB, juce::Image::ARGB, juce::Image::SingleChannel})
    {
        SCOPED_TRACE ((int)format);
        // A single-channel image stores alpha alone, so for that format the pattern has to go into
        // alpha and be checked there.
        const bool alphaOnly = format == juce::Image::SingleChannel;
        const auto source =
            makeImage (format, 13, 9,
                       [alphaOnly] (int x, int y)
                       {
                           return alphaOnly ? juce::Colours::white.withAlpha ((juce::uint8) (x * 19 + y * 7))
                                            : patternColour (x, y);
                       });
        const auto result = rescaleImage (source, 13, 9);

        ASSERT_TRUE (result.isValid());
        EXPECT_EQ (result.getFormat(), format);
        // Image equality in JUCE asks whether both share the same pixel data, not whether they
        // look alike. Even at an unchanged size the result must therefore be a new image, unlike
        // with the resizer switched off.
        EXPECT_FALSE (result == source);

        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 13; ++x)
            {
                const auto in = source.getPixelAt (x, y), out = result.getPixelAt (x, y);

                if (alphaOnly)
                {
                    ASSERT_EQ (out.getAlpha(), quantised (in.getAlpha())) << x << "," << y;
                    continue;
                }

                ASSERT_EQ (out.getRed(), quantised (in.getRed())) << x << "," << y;
                ASSERT_EQ (out.getGreen(), quantised (in.getGreen()));
                ASSERT_EQ (out.getBlue(), quantised (in.getBlue()));
                // Both colour formats hold opaque pixels here, so alpha is expected back
                // unchanged.
                ASSERT_EQ (out.getAlpha(), in.getAlpha());
            }
    }
}

TEST (RescaleImage, EnlargingOnePixelWideImageRepeatsThatColumn)
{
    // With a source width of 1 the only valid column index is 0, so all nine destination columns
    // must get the same value whatever the kernel says. The height stays at 6, and each row is
    // compared with its own first pixel.
    const auto source = makeImage (juce::Image::RGB, 1, 6, patternColour);
    const auto result = rescaleImage (source, 9, 6);

    ASSERT_TRUE (result.isValid());

    for (int y = 0; y < 6; ++y)
        for (int x = 1; x < 9; ++x)
            ASSERT_EQ (result.getPixelAt (x, y).getARGB(), result.getPixelAt (0, y).getARGB())
                << x << "," << y;
}

TEST (RescaleImage, WhiteStaysWhiteAndTransparentPixelsGiveNoColour)
{
    // Width shrinks from 40 to 17 while height grows from 30 to 61, so one call covers both
    // directions. Weights summing to slightly less than 1, or a wrong clamp, would show up as 254
    // or less.
    const auto white = rescaleImage (
        makeImage (juce::Image::ARGB, 40, 30, [] (int, int) { return juce::Colours::white; }), 17, 61);
    ASSERT_TRUE (white.isValid());

    for (int y = 0; y < white.getHeight(); ++y)
        for (int x = 0; x < white.getWidth(); ++x)
            ASSERT_EQ (white.getPixelAt (x, y).getARGB(), 0xffffffffu) << x << "," << y;

    // Colour bytes under alpha 0 (not valid premultiplied data) must not leak into the result.
    juce::Image clear (juce::Image::ARGB, 8, 8, true, juce::SoftwareImageType());
    {
        // Raw bytes are written because setPixelAt premultiplies and would store zero colour under
        // alpha 0. Byte 3, the alpha, keeps the 0 it was cleared to. The inner scope ends this
        // write access before the image is read.
        const juce::Image::BitmapData data (clear, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                for (int c = 0; c < 3; ++c)
                    data.getPixelPointer (x, y)[c] = 200;
    }

    // Same size, smaller and larger, so that no path through the rescaler may skip the alpha
    // handling.
    for (auto [w, h] : {std::pair{8, 8}, {3, 5}, {20, 20}})
    {
        const auto result = rescaleImage (clear, w, h);
        ASSERT_TRUE (result.isValid());
        // Read as raw bytes too, since getPixelAt undoes the premultiplication and would hide
        // colour left under alpha 0.
        const juce::Image::BitmapData data (result, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ (data.getPixelPointer (x, y)[c], 0) << x << "," << y << " byte " << c;
    }
}

TEST (RescaleImage, ReducingARampKeepsTheRampAndBothPassOrdersAgree)
{
    // A horizontal ramp halved keeps the value at each destination centre.
    const auto ramp =
        makeImage (juce::Image::RGB, 256, 4,
                   [] (int x, int) { return juce::Colour ((juce::uint8)x, (juce::uint8)x, (juce::uint8)x); });
    const auto half = rescaleImage (ramp, 128, 4);
    ASSERT_TRUE (half.isValid());

    // Destination pixel x covers source pixels 2x and 2x + 1, whose mean is 2x + 0.5; x = 8 should
    // give about 16.5. Eight columns at either end are left out, because near them the filter runs
    // past the ends of the ramp.
    for (int x = 8; x < 120; ++x)
        EXPECT_NEAR (half.getPixelAt (x, 2).getRed(), 2 * x + 0.5, 1.5) << x;

    // The transposed image is resampled in the other pass order; the results must agree.
    const auto wide = makeImage (juce::Image::ARGB, 90, 7, patternColour);
    // Pixel (x, y) here equals pixel (y, x) of the wide image, so its destination size and the
    // pixel lookups below swap their axes as well.
    const auto tall =
        makeImage (juce::Image::ARGB, 7, 90, [] (int x, int y) { return patternColour (y, x); });

    for (auto [w, h] : {std::pair{30, 19}, {200, 3}, {5, 5}})
    {
        SCOPED_TRACE (juce::String (w) + "x" + juce::String (h));
        const auto a = rescaleImage (wide, w, h);
        const auto b = rescaleImage (tall, h, w);
        ASSERT_TRUE (a.isValid() && b.isValid());

        int largest = 0;

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                largest = std::max (largest, (int)std::abs ((int)a.getPixelAt (x, y).getRed() -
                                                            (int)b.getPixelAt (y, x).getRed()));

        // The two orders round at different moments, so one step of difference is allowed.
        EXPECT_LE (largest, 1);
    }

    // Repeating a call must give identical pixels, with no tolerance.
    ASSERT_EQ (maxDifference (rescaleImage (wide, 45, 7), rescaleImage (wide, 45, 7)), 0);
}

TEST (RescaleImage, RefusesWhatItCannotScale)
{
    const auto small = makeImage (juce::Image::ARGB, 4, 4, patternColour);

    // Apart from the property named, each case is meant to be valid, so a refusal points to one
    // cause. In the last one, 20000 rows become 3, about 6667 source rows for each; lanczos4
    // reaches 4 destination rows to either side, so the rows needed at once run to the whole
    // source.
    struct Case
    {
        const char* what;
        juce::Image source;
        int width, height;
        const char* filter;
    } cases[] = {
        {"null source", juce::Image(), 10, 10, "lanczos4"},
        {"zero width", small, 0, 10, "lanczos4"},
        {"zero height", small, 10, 0, "lanczos4"},
        {"negative size", small, -3, -3, "lanczos4"},
        {"unknown filter", small, 8, 8, "Lanczos4"},
        {"source wider than 65535", juce::Image (juce::Image::SingleChannel, 65536, 1, true), 100, 1,
         "lanczos4"},
        {"source taller than 65535", juce::Image (juce::Image::SingleChannel, 1, 65536, true), 1, 100,
         "lanczos4"},
        {"too many rows buffered at once", juce::Image (juce::Image::SingleChannel, 1, 20000, true), 1, 3,
         "lanczos4"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // An invalid image is the one sign of failure at this level; the reason can be read only
        // from the engine's status.
        EXPECT_FALSE (rescaleImage (c.source, c.width, c.height, c.filter).isValid());
    }

    // The longest source axis that the 16-bit tap index can address still works.
    const auto longest = rescaleImage (juce::Image (juce::Image::SingleChannel, 65535, 1, true), 100, 1);
    EXPECT_TRUE (longest.isValid());
    EXPECT_EQ (longest.getWidth(), 100);
}

TEST (SeparableImageResampler, ReportsWhyItStopped)
{
    {
        SeparableImageResampler engine (4, 4, 2, 2, nullptr, nullptr, "no such filter");
        // A failed constructor still leaves an object that may be called: it accepts no row and
        // hands none out.
        EXPECT_EQ (engine.getStatus(), SeparableImageResampler::unknownFilter);
        const float row[4] = {};
        EXPECT_FALSE (engine.addSourceRow (row));
        EXPECT_EQ (engine.takeDestinationRow(), nullptr);
    }
    {
        SeparableImageResampler engine (4, 4, 0, 2);
        EXPECT_EQ (engine.getStatus(), SeparableImageResampler::badSize);
    }
    {
        SeparableImageResampler engine (1, 20000, 1, 3);
        // Construction succeeds here, so this failure appears only while rows are being fed, and a
        // caller has to check the result of addSourceRow each time.
        ASSERT_EQ (engine.getStatus(), SeparableImageResampler::ok);
        const float row[1] = {0.5f};
        bool accepted = true;

        // The loop stops at the first refusal; if all 20000 rows were taken, accepted would stay
        // true and the check below would fail.
        for (int y = 0; y < 20000 && accepted; ++y)
            accepted = engine.addSourceRow (row);

        EXPECT_FALSE (accepted);
        EXPECT_EQ (engine.getStatus(), SeparableImageResampler::rowBufferFull);
    }
    {
        // A sane run gives exactly the destination rows, then nothing more.
        SeparableImageResampler engine (3, 5, 6, 2);
        // One value per source column, 3 in all, whereas each row taken out below has 6, the
        // destination width.
        const float row[3] = {0.25f, 0.5f, 0.75f};
        int rows = 0;

        for (int y = 0; y < 5; ++y)
        {
            ASSERT_TRUE (engine.addSourceRow (row));

            // One source row may complete no destination row or several, so everything ready is
            // taken out before the next row goes in.
            while (auto* out = engine.takeDestinationRow())
            {
                ++rows;
                // Kernels with negative lobes can overshoot the input range, so the output must
                // have been limited to 0..1.
                for (int x = 0; x < 6; ++x)
                    EXPECT_TRUE (out[x] >= 0.0f && out[x] <= 1.0f);
            }
        }

        EXPECT_EQ (rows, 2);
        // After the fifth row the source is complete, and a sixth must be refused.
        EXPECT_FALSE (engine.addSourceRow (row));
    }
}

TEST (RescaleImage, CommandLineSwitchIsMatchedExactly)
{
    // The switch may stand anywhere in the list. The near misses below differ by one extra letter,
    // by case and by the missing dashes.
    EXPECT_TRUE (isResizerDisabledBy ({"--test", "--no-resizer"}));
    EXPECT_FALSE (isResizerDisabledBy ({"--no-resizers", "--NO-RESIZER", "no-resizer"}));
    EXPECT_FALSE (isResizerDisabledBy ({}));
}

//==============================================================================
// The switch is read once per process, so a process started with it runs these checks: the
// test program runs itself again with only the test below, which then sets the arguments as the
// application's start-up does.

TEST (RescaleImageWithoutResizer, InChildProcess)
{
    // In an ordinary run of the whole program this test only skips, so the changed arguments
    // cannot reach the other tests.
    if (std::getenv ("SV_TEST_NO_RESIZER_CHILD") == nullptr)
        GTEST_SKIP() << "runs only in the process that NoResizerSwitchReturnsTheSourceItself starts";

    // Static, because JUCE keeps just the pointer. The first entry stands for the program name,
    // which JUCE leaves out of the parameter list.
    static const char* const arguments[] = {"ui_tests", "--no-resizer"};
    // Both must be set before the first rescaleImage call, which may read the switch for good.
    juce::juce_argv = arguments;
    juce::juce_argc = 2;

    const auto source = makeImage (juce::Image::ARGB, 20, 10, patternColour);
    const auto same = rescaleImage (source, 7, 7);
    EXPECT_TRUE (same == source); // the same pixels, not a copy
    // The requested 7 x 7 is ignored and the source's 20 x 10 stays.
    EXPECT_EQ (same.getBounds(), source.getBounds());

    // The styles built on the rescaler take the source as it is; the others still draw at size.
    EXPECT_TRUE (BackgroundImageCacheAndRescaler::renderStyledImage (source, {0, 0, 7, 7}, 3, {}) == source);
    EXPECT_TRUE (BackgroundImageCacheAndRescaler::renderStyledImage (source, {0, 0, 7, 7}, 15, {}) == source);

    const auto rounded = BackgroundImageCacheAndRescaler::renderStyledImage (source, {0, 0, 60, 60}, 9, {});
    EXPECT_EQ (rounded.getBounds(), juce::Rectangle<int> (0, 0, 60, 60));
    // The source is drawn unscaled from the top left corner, so (10, 5) matches it pixel for
    // pixel, while (30, 30) lies outside its 20 x 10 area.
    EXPECT_EQ (rounded.getPixelAt (10, 5).getARGB(), source.getPixelAt (10, 5).getARGB());
    EXPECT_EQ (rounded.getPixelAt (30, 30).getAlpha(), 0); // beyond the unscaled source

    const auto covered = BackgroundImageCacheAndRescaler::renderStyledImage (source, {0, 0, 40, 40}, 0, {});
    EXPECT_EQ (covered.getBounds(), juce::Rectangle<int> (0, 0, 40, 40));
}

TEST (RescaleImage, NoResizerSwitchReturnsTheSourceItself)
{
    // Holds the child's output and must live until that has been read back.
    svtest::TempFolder temp;
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto pid =
        svtest::spawnProgram (program.getFullPathName(),
                              {"--gtest_filter=RescaleImageWithoutResizer.InChildProcess", "--no-resizer"},
                              temp / "out.txt", temp / "err.txt", {{"SV_TEST_NO_RESIZER_CHILD", "1"}});
    // This must stop the test, since waitpid with -1 would wait for any child at all.
    ASSERT_GT (pid, 0);

    int status = 0;
    // Blocks until the child has ended, so its output file is complete when it is read.
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    const auto output = (temp / "out.txt").loadFileAsString();
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << output;
    // Exit code 0 is not enough, because a skipped test also ends with 0. The count of one passed
    // test proves that the child's checks ran.
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}

} // namespace rescalertest
