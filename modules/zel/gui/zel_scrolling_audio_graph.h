#pragma once

#include <zel/zel_audio_fifo.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

namespace zel
{

//==============================================================================
/**
    A live history of audio levels that scrolls from right to left, one pixel column per stretch
    of samples, for one or more channels, each in its own colour as vertical min/max bars or as
    a line.

    Audio arrives from any one producer thread through pushBlock(), into a lock-free block FIFO.
    Once start() has been called, a time-slice thread of the graph drains the FIFO every 10 ms,
    turns new samples into pixel columns and asks for a repaint; painting draws only the new
    columns into an off-screen image used as a circular buffer and copies it to the screen in two
    pieces, so the newest column is always at the right edge.

    Every channel of the graph receives every block (all its audio channels) and makes its own
    columns from it, with its own history length, level range and style.

    Make it, add its channels and start it on the message thread. The destructor stops the
    time-slice thread before anything it uses goes.
*/
class ScrollingAudioGraph : public juce::Component, public juce::AsyncUpdater, public juce::TimeSliceClient
{
public:
    //==============================================================================
    /**
        The recent samples of one graph channel and the pixel columns made from them.

        Each audio channel of the incoming blocks has its own sample ring; a column is the
        minimum and maximum, over all of them, of the samples it covers, as two y coordinates.
        The history shows the last sampleRate * secondsShown samples, at most the ring capacity,
        spread over the graph's width.

        All members may be called from any thread; an internal lock guards the state.
    */
    class LevelHistory
    {
    public:
        /** @param ringCapacity   samples kept per audio channel, rounded up to a power of two
            @param sampleRate     with secondsShown, the number of samples the width shows
            @param maxLevel       the level drawn at the top edge (and its negative at the bottom)
            @param absoluteMode   columns run from the zero line to the larger magnitude
        */
        LevelHistory (int ringCapacity, double sampleRate, double secondsShown, float maxLevel,
                      bool absoluteMode);

        /** Takes the graph's size: the column vector follows the width (columns beyond the old
            width start at the zero level) and the samples per column are worked out again.
        */
        void setSize (int width, int height);

        /** Appends the first numSamples samples of every channel of the block and makes the
            columns they complete; a block with another channel count than the last one starts
            the rings afresh.

            @returns the number of columns made, at most the width: older columns scroll left by
                     that many and the newest are at the end of the column vector
        */
        int addBlock (const juce::AudioBuffer<float>& block, int numSamples);

        /** A copy of the columns, oldest first: per column the y of its lower end value and the
            y of its upper end value (for bars, the bar runs from the second to the first).
        */
        std::vector<std::pair<float, float>> getColumns() const;

        /** The number of samples the width shows: the product of the two factors, at most the
            ring capacity.
        */
        juce::int64 getSamplesShown() const;

        /** The samples that make one column: getSamplesShown() / width, 0 before any size. */
        double getSamplesPerColumn() const;

        /** The samples each ring holds: the capacity asked for, rounded up to a power of two. */
        int getRingCapacity() const noexcept { return ringCapacity; }

    private:
        float valueToY (float value) const noexcept;
        int makeNewColumns();

        juce::CriticalSection lock;
        int width = 0, height = 0;
        std::vector<std::pair<float, float>> columns;
        std::vector<std::vector<float>> rings;
        const int ringCapacity;
        juce::int64 totalWritten = 0, consumed = 0, samplesShown = 0;
        double samplesPerColumn = 0.0;
        const double sampleRate, secondsShown;
        const float maxLevel;
        float halfHeight = 0.0f;
        const bool absoluteMode;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelHistory)
    };

    /** How one channel is drawn and how much history it shows. */
    struct ChannelStyle
    {
        /** The colour of its bars or line. */
        juce::Colour colour{juce::Colours::white};

        /** Vertical min/max bars when true, a line through the upper ends when false. */
        bool drawAsBars = true;

        /** The line's thickness, when drawn as a line. */
        float lineThickness = 1.5f;

        /** Samples kept per audio channel (rounded up to a power of two); limits the history. */
        int ringCapacity = 1 << 18;

        /** The history shown across the width is sampleRate * secondsShown samples. */
        double sampleRate = 44100.0, secondsShown = 4.0;

        /** The level at the top edge; its negative is at the bottom edge. */
        float maxLevel = 1.0f;

        /** Columns from the zero line to the larger magnitude instead of from minimum to maximum. */
        bool absoluteMode = false;
    };

    /** What fills the new columns before the channels are drawn over them. */
    enum BackgroundMode
    {
        noBackground = 0,       ///< the off-screen image is cleared there
        plainBackground = 1,    ///< the background colour
        gradientBackground = 2, ///< a vertical gradient from the top colour to the bottom one
    };

    //==============================================================================
    /** Makes a graph without channels whose FIFO holds fifoSizeInBytes (a record of C channels of
        N samples takes 12 + 4 * C * N bytes). The time-slice thread does not run until start().
    */
    explicit ScrollingAudioGraph (int fifoSizeInBytes = 1 << 20);

    /** Stops the time-slice thread, then frees the channels and the FIFO. Message thread. */
    ~ScrollingAudioGraph() override;

    //==============================================================================
    /** Adds a channel drawn in the given style, on top of those added before. Message thread. */
    void addChannel (const ChannelStyle& style);

    /** Chooses what fills the new columns, with the colours of the plain and gradient modes;
        every column is drawn again at the next paint. Message thread.
    */
    void setBackground (BackgroundMode mode, juce::Colour plainColour, juce::Colour gradientTopColour,
                        juce::Colour gradientBottomColour);

    /** Draws through the off-screen image (the default) or, when false, redraws every column
        straight onto the screen at each paint. Message thread.
    */
    void setUsingImage (bool shouldUseImage);

    /** Starts the time-slice thread that drains the FIFO every 10 ms. Message thread. */
    void start();

    //==============================================================================
    /** Queues the first numSamples samples of every channel of the block (1 to 16 channels).
        Lock-free and allocation-free: callable from the audio thread, by one producer thread
        only.

        @returns false when the FIFO is full or the block is not acceptable; it is then dropped
    */
    bool pushBlock (const juce::AudioBuffer<float>& block, int numSamples) noexcept;

    /** The columns made since the last paint (the fewest any channel made per block). Any thread. */
    int getNumPendingColumns() const;

    //==============================================================================
    /** Drains the FIFO into the channels' histories and asks for a repaint when columns were
        made. Called by the graph's thread; returns 10, the milliseconds until the next call.
        The only reader of the FIFO: call it directly only while start() has not been called.
    */
    int useTimeSlice() override;

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void visibilityChanged() override;
    /** @internal */
    void handleAsyncUpdate() override;

    //==============================================================================
    /** One channel of the graph: its history and how it is drawn. Made by addChannel(). */
    struct Channel
    {
        /** Its columns; written by the graph's thread, read while painting. */
        std::unique_ptr<LevelHistory> levels;

        /** The colour of its bars or line. */
        juce::Colour colour;

        /** Bars when true, a line when false. */
        bool drawAsBars = true;

        /** The line's thickness. */
        float lineThickness = 1.5f;

        /** The line's last point, where the next paint's line starts. Message thread only. */
        float lastY = 0.0f;
    };

private:
    //==============================================================================
    void drawColumns (juce::Graphics& g, int numNew,
                      const std::vector<std::vector<std::pair<float, float>>>& allColumns);
    void logPaintRate();
    void updateOpacity();

    juce::CriticalSection lock;
    bool useImage = true;
    int pendingColumns = 0; // guarded by lock
    bool needsFullRedraw = true;
    juce::Image image;
    int writeX = 0;
    juce::Colour backgroundColour{juce::Colours::black};
    juce::Colour gradientTop{juce::Colours::darkgrey}, gradientBottom{juce::Colours::black};
    juce::ColourGradient backgroundGradient;
    int backgroundMode = plainBackground;
    juce::TimeSliceThread thread{"ScrollingAudioGraph"};
    std::vector<std::unique_ptr<Channel>> channels; // guarded by lock
    BlockFifo blockFifo;
    juce::PerformanceCounter paintCounter{"ScrollingAudioGraph::paint", 1000};
    int paintCount = 0;
    juce::int64 lastRateTime = juce::Time::currentTimeMillis();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScrollingAudioGraph)
};

} // namespace zel
