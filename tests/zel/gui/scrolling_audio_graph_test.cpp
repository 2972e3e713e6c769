// The scrolling audio graph: how samples become columns, how many columns a block brings, and
// the circular image checked on snapshots, column by column.

#include <zel/gui/zel_scrolling_audio_graph.h>

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using ScrollingGraph = zel::ScrollingAudioGraph;

/** A history showing samplesShown samples on a graph of that size, level 1 at the top edge. */
std::unique_ptr<ScrollingGraph::LevelHistory>
makeGraphHistory (int samplesShown, int width, int height, int capacity = 1 << 16, bool absoluteMode = false)
{
    auto history = std::make_unique<ScrollingGraph::LevelHistory> (capacity, (double)samplesShown, 1.0, 1.0f,
                                                                   absoluteMode);
    history->setSize (width, height);
    return history;
}

juce::AudioBuffer<float> makeGraphRamp (int numSamples, float step, int numChannels = 1)
{
    juce::AudioBuffer<float> block (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            block.setSample (c, i, (float)i * step * (c % 2 == 0 ? 1.0f : -1.0f));

    return block;
}

//==============================================================================
TEST (ScrollingAudioGraphHistory, ColumnsAreTheMinimumAndMaximumOfTheirSamplesOverAllChannels)
{
    // 40 samples over 10 columns of a graph 100 high: 4 samples a column, y = 50 - 50 * value.
    auto history = makeGraphHistory (40, 10, 100);
    const auto block = makeGraphRamp (8, 0.1f, 2); // channel 0 rises to 0.7, channel 1 falls to -0.7

    ASSERT_EQ (history->addBlock (block, 8), 2);

    const auto columns = history->getColumns();
    ASSERT_EQ (columns.size(), 10u);
    EXPECT_NEAR (columns[8].first, 50.0f + 15.0f, 1.0e-4f); // lowest of samples 0..3: -0.3
    EXPECT_NEAR (columns[8].second, 50.0f - 15.0f, 1.0e-4f);
    EXPECT_NEAR (columns[9].first, 50.0f + 35.0f, 1.0e-4f); // samples 4..7: -0.7 ... 0.7
    EXPECT_NEAR (columns[9].second, 50.0f - 35.0f, 1.0e-4f);

    // Absolute mode: from the zero line up to the larger magnitude.
    auto absolute = makeGraphHistory (40, 10, 100, 1 << 16, true);
    ASSERT_EQ (absolute->addBlock (block, 8), 2);
    EXPECT_NEAR (absolute->getColumns()[9].first, 50.0f, 1.0e-4f);
    EXPECT_NEAR (absolute->getColumns()[9].second, 50.0f - 35.0f, 1.0e-4f);
}

TEST (ScrollingAudioGraphHistory, ABlockOfMoreColumnsThanTheWidthReplacesEveryColumnWithTheNewestSamples)
{
    auto history = makeGraphHistory (40, 10, 100); // 4 samples a column

    // 400 samples make 100 columns' worth; only the last 40 samples can be shown.
    ASSERT_EQ (history->addBlock (makeGraphRamp (400, 1.0f / 400.0f), 400), 10);

    const auto columns = history->getColumns();

    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE (i);
        const auto firstSample = 360 + 4 * i;
        EXPECT_NEAR (columns[(size_t)i].first, 50.0f - 50.0f * (float)firstSample / 400.0f, 1.0e-3f);
        EXPECT_NEAR (columns[(size_t)i].second, 50.0f - 50.0f * (float)(firstSample + 3) / 400.0f, 1.0e-3f);
    }

    // And the stream goes on from there: the next 4 samples make exactly one column.
    EXPECT_EQ (history->addBlock (makeGraphRamp (4, 0.0f), 4), 1);
}

TEST (ScrollingAudioGraphHistory, ColumnsFollowTheSamplesPerColumn)
{
    struct Case
    {
        int samplesShown, capacity, width;
        juce::int64 expectedShown;
        double expectedPerColumn;
    };

    const Case cases[] = {
        {3200, 4096, 200, 3200, 16.0},
        {441000, 1000, 100, 1024, 10.24}, // longer than the ring: only its capacity is shown
        {50, 4096, 100, 50, 0.5},         // less than a sample a column: no columns are made
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.samplesShown);
        auto history = makeGraphHistory (c.samplesShown, c.width, 50, c.capacity);
        EXPECT_EQ (history->getSamplesShown(), c.expectedShown);
        EXPECT_DOUBLE_EQ (history->getSamplesPerColumn(), c.expectedPerColumn);

        const auto expectedColumns = c.expectedPerColumn >= 1.0 ? (int)(2048 / c.expectedPerColumn) : 0;
        EXPECT_EQ (history->addBlock (makeGraphRamp (2048, 0.0f), 2048),
                   juce::jmin (expectedColumns, c.width));
    }
}

//==============================================================================
TEST (ScrollingAudioGraph, PendingColumnsGrowByTheFewestAnyChannelMade)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ScrollingGraph graph;
    graph.setSize (100, 50);

    for (int samplesShown : {1600, 800, 6400}) // 16, 8 and 64 samples a column
    {
        ScrollingGraph::ChannelStyle style;
        style.sampleRate = samplesShown;
        style.secondsShown = 1.0;
        graph.addChannel (style);
    }

    // 48 samples: 3, 6 and no columns; the channel that made none does not hold the others back.
    ASSERT_TRUE (graph.pushBlock (makeGraphRamp (48, 0.01f), 48));
    graph.useTimeSlice();
    EXPECT_EQ (graph.getNumPendingColumns(), 3);

    // 48 more: 3, 6 and now 1.
    ASSERT_TRUE (graph.pushBlock (makeGraphRamp (48, 0.01f), 48));
    EXPECT_EQ (graph.useTimeSlice(), 10);
    EXPECT_EQ (graph.getNumPendingColumns(), 4);
}

//==============================================================================
/**
    A graph 200 x 100 whose column k is a bar from the zero line (y 50) up to y 49 - k % 50: each
    column is one block of 16 constant samples, and the history is 3200 samples, 16 a column.
    Snapshots show which column reached which screen x.
*/
class ScrollingAudioGraphPainting : public ::testing::Test
{
protected:
    static constexpr int width = 200, height = 100, samplesPerColumn = 16;

    explicit ScrollingAudioGraphPainting (bool drawAsBars = true)
    {
        graph.setSize (width, height);
        graph.setBackground (ScrollingGraph::plainBackground, juce::Colours::black, juce::Colours::red,
                             juce::Colours::blue);

        ScrollingGraph::ChannelStyle style;
        style.drawAsBars = drawAsBars;
        style.lineThickness = 2.0f; // covers whole pixel rows, so a lit row is clearly lit
        style.ringCapacity = 4096;
        style.sampleRate = width * samplesPerColumn;
        style.secondsShown = 1.0;
        style.absoluteMode = true;
        graph.addChannel (style);
    }

    static float levelOfColumn (int column) { return (float)(column % 50 + 1) / 50.0f; }
    static int topOfColumn (int column) { return 49 - column % 50; }

    void feedColumns (int count, std::function<float (int)> level = levelOfColumn)
    {
        for (int i = 0; i < count; ++i, ++numColumnsFed)
        {
            juce::AudioBuffer<float> block (1, samplesPerColumn);
            juce::FloatVectorOperations::fill (block.getWritePointer (0), level (numColumnsFed),
                                               samplesPerColumn);
            ASSERT_TRUE (graph.pushBlock (block, samplesPerColumn));
        }

        graph.useTimeSlice();
    }

    juce::Image snapshot() { return graph.createComponentSnapshot (graph.getLocalBounds(), true, 1.0f); }

    // A line's end covers half of its pixel, so half-lit counts.
    static bool isLit (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getBrightness() > 0.3f;
    }

    /** The first lit row of the screen column, or -1. */
    static int topLitRow (const juce::Image& image, int x)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            if (isLit (image, x, y))
                return y;

        return -1;
    }

    /** Every screen x shows the column it should: the newest at the right edge. */
    void expectNewestColumnsOnScreen (const juce::Image& image)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto column = numColumnsFed - width + x;
            ASSERT_EQ (topLitRow (image, x), topOfColumn (column))
                << "screen x " << x << ", column " << column;
            ASSERT_TRUE (isLit (image, x, 50)) << "screen x " << x;
            ASSERT_FALSE (isLit (image, x, 51)) << "screen x " << x;
        }
    }

    juce::ScopedJuceInitialiser_GUI gui;
    ScrollingGraph graph;
    int numColumnsFed = 0;
};

class ScrollingAudioGraphImageModes : public ScrollingAudioGraphPainting,
                                      public ::testing::WithParamInterface<bool>
{
};

TEST_P (ScrollingAudioGraphImageModes, NewColumnsWrapAroundTheImageAndTheNewestIsAtTheRightEdge)
{
    graph.setUsingImage (GetParam());

    feedColumns (width);
    expectNewestColumnsOnScreen (snapshot());

    // 190 new columns leave the next one to go at image x 190; 20 more take 190..199 and 0..9.
    feedColumns (190);
    expectNewestColumnsOnScreen (snapshot());

    feedColumns (20);
    expectNewestColumnsOnScreen (snapshot());

    // Nothing new: the same picture again.
    expectNewestColumnsOnScreen (snapshot());
}

INSTANTIATE_TEST_SUITE_P (ThroughTheImageOrStraight, ScrollingAudioGraphImageModes, ::testing::Bool());

TEST_F (ScrollingAudioGraphPainting, APaintAfterAResizeRedrawsEveryColumn)
{
    feedColumns (width);
    snapshot();

    // The new image starts black; were only the 5 new columns drawn, the rest would stay so.
    graph.setSize (width + 50, height);
    feedColumns (5);
    const auto image = snapshot();

    for (int x = 0; x < width + 50; ++x)
        ASSERT_NE (topLitRow (image, x), -1) << "screen x " << x;
}

TEST_F (ScrollingAudioGraphPainting, BackgroundModesFillTheNewColumns)
{
    struct Case
    {
        ScrollingGraph::BackgroundMode mode;
        juce::Colour expectedBottom;
    };

    const Case cases[] = {{ScrollingGraph::plainBackground, juce::Colours::darkgreen},
                          {ScrollingGraph::gradientBackground, juce::Colours::blue},
                          {ScrollingGraph::noBackground, juce::Colours::black}};

    feedColumns (width);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int)c.mode);
        graph.setBackground (c.mode, juce::Colours::darkgreen, juce::Colours::red, juce::Colours::blue);
        const auto image = snapshot();
        const auto bottom = image.getPixelAt (width / 2, height - 1);

        EXPECT_NEAR (bottom.getRed(), c.expectedBottom.getRed(), 4);
        EXPECT_NEAR (bottom.getGreen(), c.expectedBottom.getGreen(), 4);
        EXPECT_NEAR (bottom.getBlue(), c.expectedBottom.getBlue(), 4);

        if (c.mode == ScrollingGraph::gradientBackground)
        {
            EXPECT_GT (image.getPixelAt (width / 2, 55).getRed(),
                       image.getPixelAt (width / 2, height - 1).getRed());
        }
    }
}

class ScrollingAudioGraphLine : public ScrollingAudioGraphPainting
{
protected:
    ScrollingAudioGraphLine() : ScrollingAudioGraphPainting (false) {}
};

TEST_F (ScrollingAudioGraphLine, TheLineBreaksWhereTheImageWraps)
{
    // High (y 10) for the first 390 columns (screen x 0 ... 179 at the end), then low (y 40) for the 20 that
    // wrap.
    const auto level = [] (int column) { return column < 390 ? 0.8f : 0.2f; };
    feedColumns (width, level);
    snapshot();
    feedColumns (190, level);
    snapshot();
    feedColumns (20, level);
    const auto image = snapshot();

    for (int x = 0; x < width; ++x)
    {
        const auto row = x < 180 ? 10 : 40;
        EXPECT_TRUE (isLit (image, x, row) || isLit (image, x, row - 1)) << "screen x " << x;

        // Joining image x 199 to image x 0 would draw across every older column.
        if (x < 175)
        {
            for (int y = 20; y < height; ++y)
                ASSERT_FALSE (isLit (image, x, y)) << "screen x " << x << " y " << y;
        }
    }

    svtest::getTestOutputFolder().createDirectory();
    juce::FileOutputStream out (
        svtest::getTestOutputFolder().getChildFile ("scrolling_audio_graph_line.png"));

    if (out.openedOk())
    {
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

//==============================================================================
TEST (ScrollingAudioGraphThread, DrainsBlocksFromAnotherThreadAndStopsBeforeItsMembersGo)
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::atomic<bool> stopFeeding{false};
    std::thread feeder;

    {
        ScrollingGraph graph (1 << 16);
        graph.setSize (100, 40);
        ScrollingGraph::ChannelStyle style;
        style.sampleRate = 1000;
        style.secondsShown = 1.0;
        graph.addChannel (style);
        graph.start();

        feeder = std::thread (
            [&]
            {
                const auto block = makeGraphRamp (64, 0.01f, 2);

                while (!stopFeeding)
                {
                    graph.pushBlock (block, 64);
                    std::this_thread::yield();
                }
            });

        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return graph.getNumPendingColumns() > 0; }));
        stopFeeding = true;
        feeder.join();

        // Blocks are still queued when the graph goes: its thread must be gone first.
        const auto block = makeGraphRamp (64, 0.5f, 2);

        while (graph.pushBlock (block, 64))
        {
        }
    }
}

} // namespace
