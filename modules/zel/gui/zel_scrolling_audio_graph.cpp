/*
 * Draws a scrolling level display from audio blocks handed over through a FIFO. A background
 * thread drains the FIFO, and each channel's LevelHistory stores the samples in rings and reduces
 * them to columns of lowest and highest value. The number of new columns gathers in pendingColumns
 * until paint() takes it on the message thread. With an image in use, paint() adds only the new
 * columns to it, treating it as a ring whose oldest column is at writeX. The component's lock
 * guards the channel list and the pending count, while each history has a lock of its own, taken
 * inside the component's lock where both are held.
 */
#include <zel/gui/zel_scrolling_audio_graph.h>

#include <algorithm>
#include <cmath>

namespace zel
{

//==============================================================================
ScrollingAudioGraph::LevelHistory::LevelHistory (int capacity, double rate, double seconds,
                                                 float maxLevelShown, bool useAbsoluteMode)
    : ringCapacity (juce::nextPowerOfTwo (juce::jmax (4, capacity))), sampleRate (rate),
      secondsShown (seconds), maxLevel (maxLevelShown > 0.0f ? maxLevelShown : 1.0f),
      absoluteMode (useAbsoluteMode)
{
}

void ScrollingAudioGraph::LevelHistory::setSize (int newWidth, int newHeight)
{
    const juce::ScopedLock sl (lock);
    width = juce::jmax (0, newWidth);
    height = juce::jmax (0, newHeight);

    // Columns that have no samples yet show silence, the zero level, rather than a bar at the top.
    const auto zeroLine = (float)height * 0.5f;
    columns.resize ((size_t)width, {zeroLine, zeroLine});

    // The time shown cannot exceed what the ring holds. At 44100 samples a second, 10 seconds ask
    // for 441000 samples, but a ring of 65536 limits this to 65536; over 640 columns that is 102.4
    // samples each.
    samplesShown = juce::jmin ((juce::int64) (sampleRate * secondsShown), (juce::int64)ringCapacity);
    samplesPerColumn = width > 0 ? (double)samplesShown / width : 0.0;
}

int ScrollingAudioGraph::LevelHistory::addBlock (const juce::AudioBuffer<float>& block, int numSamples)
{
    const juce::ScopedLock sl (lock);
    const auto numChannels = block.getNumChannels();
    numSamples = juce::jlimit (0, block.getNumSamples(), numSamples);

    // A change in the channel count replaces all rings with silence, while the running sample
    // positions carry on.
    if ((size_t)numChannels != rings.size())
        rings.assign ((size_t)numChannels, std::vector<float> ((size_t)ringCapacity, 0.0f));

    // The capacity is a power of two, so masking gives the remainder that wraps a position into
    // the ring: with 1024 entries, position 1030 lands at index 6.
    const auto mask = (juce::int64)ringCapacity - 1;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* in = block.getReadPointer (ch);
        auto& ring = rings[(size_t)ch];

        for (int i = 0; i < numSamples; ++i)
            ring[(size_t)((totalWritten + i) & mask)] = in[i];
    }

    // Advanced once, after all channels, so that the same position means the same moment in each
    // ring.
    totalWritten += numSamples;
    return makeNewColumns();
}

float ScrollingAudioGraph::LevelHistory::valueToY (float value) const noexcept
{
    // Zero lies at half height and positive values above it. With a height of 100 and a maximum of
    // 1, the value 0.5 gives 25 and -1 gives 100. Values past the maximum fall outside and are
    // clamped when drawn.
    return halfHeight - value * halfHeight / maxLevel;
}

int ScrollingAudioGraph::LevelHistory::makeNewColumns()
{
    // Must be set before the first valueToY() call below, which reads it.
    halfHeight = (float)height * 0.5f;

    // Covers a width of zero, and views with more columns than samples; neither makes columns.
    if (samplesPerColumn < 1.0 || columns.empty())
        return 0;

    // Only complete columns count; leftover samples wait for the next block. With 100 samples per
    // column, 1250 written and 1000 consumed, two columns are made and 50 samples remain.
    const auto numNew = (juce::int64)std::floor ((double)(totalWritten - consumed) / samplesPerColumn);

    if (numNew <= 0)
        return 0;

    // The window always ends at the newest complete column, however many columns the samples
    // make; more than the width would only replace every column, so the count stops there.
    const auto numColumns = (juce::int64)columns.size();
    const auto numMade = (int)juce::jmin (numNew, numColumns);
    // The position that column 0 would have, so that the last new column ends at the newest
    // complete one. With 1000 samples shown, the example above gives 200 + 1000 - 1000 = 200;
    // columns 8 and 9 of 10 then read 1000 to 1100 and 1100 to 1200.
    const auto start =
        (juce::int64) ((double)numNew * samplesPerColumn + (double)consumed - (double)samplesShown);
    const auto mask = (juce::int64)ringCapacity - 1;

    // Shifts the kept columns left to free the last numMade places. When all are replaced, the
    // range is empty and nothing moves.
    std::move (columns.begin() + numMade, columns.end(), columns.begin());

    for (auto i = numColumns - numMade; i < numColumns; ++i)
    {
        // Rounding the start down and the end up leaves no gap between neighbours when a column is
        // not a whole number of samples. At 102.4 per column, the first two cover offsets 0 to 102
        // and 102 to 204, sharing one sample.
        const auto from = start + (juce::int64)std::floor ((double)i * samplesPerColumn);
        const auto to = start + (juce::int64)std::ceil ((double)(i + 1) * samplesPerColumn);
        auto low = 0.0f, high = 0.0f;
        bool any = false;

        // All channels of the block merge into one range. The first sample seeds both ends, so a
        // column of purely positive values does not stretch down to zero.
        for (const auto& ring : rings)
            for (auto pos = from; pos < to; ++pos)
            {
                const auto value = ring[(size_t)(pos & mask)];
                low = any ? juce::jmin (low, value) : value;
                high = any ? juce::jmax (high, value) : value;
                any = true;
            }

        consumed = to;

        // The larger magnitude is drawn upwards from the zero line: a low of -0.8 and a high of
        // 0.3 give a column from 0 to 0.8.
        if (absoluteMode)
            columns[(size_t)i] = {valueToY (0.0f), valueToY (juce::jmax (std::abs (low), std::abs (high)))};
        else
            columns[(size_t)i] = {valueToY (low), valueToY (high)};
    }

    return numMade;
}

std::vector<std::pair<float, float>> ScrollingAudioGraph::LevelHistory::getColumns() const
{
    // The result is a copy made under the lock, so the caller can draw from it while new blocks
    // arrive.
    const juce::ScopedLock sl (lock);
    return columns;
}

juce::int64 ScrollingAudioGraph::LevelHistory::getSamplesShown() const
{
    const juce::ScopedLock sl (lock);
    return samplesShown;
}

double ScrollingAudioGraph::LevelHistory::getSamplesPerColumn() const
{
    const juce::ScopedLock sl (lock);
    return samplesPerColumn;
}

//==============================================================================
ScrollingAudioGraph::ScrollingAudioGraph (int fifoSizeInBytes) : blockFifo (fifoSizeInBytes)
{
    setOpaque (true);
}

ScrollingAudioGraph::~ScrollingAudioGraph()
{
    // The thread reads the FIFO and the channels, which are members declared after it and so
    // freed before it: it must be stopped here, before they go.
    thread.removeTimeSliceClient (this);

    if (!thread.stopThread (20000))
        jassertfalse; // the thread would not stop; the members it uses are about to go

    // Comes after the thread has stopped, since useTimeSlice() could otherwise trigger another
    // update.
    cancelPendingUpdate();
}

void ScrollingAudioGraph::addChannel (const ChannelStyle& style)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto channel = std::make_unique<Channel>();
    channel->levels = std::make_unique<LevelHistory> (style.ringCapacity, style.sampleRate,
                                                      style.secondsShown, style.maxLevel, style.absoluteMode);
    channel->colour = style.colour;
    channel->drawAsBars = style.drawAsBars;
    channel->lineThickness = style.lineThickness;
    channel->lastY = (float)getHeight() * 0.5f;

    if (getWidth() > 0 && getHeight() > 0)
        channel->levels->setSize (getWidth(), getHeight());

    {
        // The channel is complete before it joins the list, so the thread cannot meet one that is
        // half set up.
        const juce::ScopedLock sl (lock);
        channels.push_back (std::move (channel));
    }

    needsFullRedraw = true;
    repaint();
}

void ScrollingAudioGraph::setBackground (BackgroundMode mode, juce::Colour plainColour,
                                         juce::Colour gradientTopColour, juce::Colour gradientBottomColour)
{
    JUCE_ASSERT_MESSAGE_THREAD
    backgroundMode = mode;
    backgroundColour = plainColour;
    gradientTop = gradientTopColour;
    gradientBottom = gradientBottomColour;
    // The gradient spans the component's height, which is why resized() builds it again.
    backgroundGradient =
        juce::ColourGradient (gradientTop, 0.0f, 0.0f, gradientBottom, 0.0f, (float)getHeight(), false);
    updateOpacity();
    needsFullRedraw = true;
    repaint();
}

void ScrollingAudioGraph::setUsingImage (bool shouldUseImage)
{
    useImage = shouldUseImage;
    updateOpacity();
    needsFullRedraw = true;
    repaint();
}

void ScrollingAudioGraph::updateOpacity()
{
    // The image is opaque, and so is a filled background; only drawing straight onto the screen
    // without a background lets what lies behind show through.
    setOpaque (useImage || backgroundMode != noBackground);
}

void ScrollingAudioGraph::start()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (thread.isThreadRunning())
        return;

    thread.addTimeSliceClient (this);
    thread.startThread();
}

bool ScrollingAudioGraph::pushBlock (const juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    // Takes neither of this class's locks, so the caller does not wait here for column making or
    // painting.
    return blockFifo.write (block, numSamples);
}

int ScrollingAudioGraph::getNumPendingColumns() const
{
    const juce::ScopedLock sl (lock);
    return pendingColumns;
}

//==============================================================================
int ScrollingAudioGraph::useTimeSlice()
{
    {
        const juce::ScopedLock sl (lock);

        while (auto block = blockFifo.read())
        {
            // A channel that made no column does not hold the others back.
            int fewest = 0;

            for (auto& channel : channels)
            {
                const auto made = channel->levels->addBlock (*block, block->getNumSamples());

                // The smallest count above zero wins: channels that made 3, 0 and 2 columns add 2.
                if (made > 0 && (fewest == 0 || made < fewest))
                    fewest = made;
            }

            pendingColumns += fewest;
            // The block is let go before finishRead(), so nothing here still refers to it once the
            // read is declared over.
            block.reset();
            blockFifo.finishRead();
        }

        // Checked against the total rather than this slice's share, so columns that no paint has
        // taken yet ask for a repaint again.
        if (pendingColumns > 0)
            triggerAsyncUpdate();
    }

    // Milliseconds until the thread should call again.
    return 10;
}

void ScrollingAudioGraph::handleAsyncUpdate()
{
    // Runs on the message thread, where repainting belongs; the time slice itself only triggers
    // it.
    repaint();
}

void ScrollingAudioGraph::resized()
{
    const auto width = getWidth(), height = getHeight();

    if (width <= 0 || height <= 0)
        return;

    // The list changes only in addChannel(), on this same thread, so walking it needs no lock;
    // setSize() takes the history's own.
    for (auto& channel : channels)
        channel->levels->setSize (width, height);

    // The new image is blank, so everything drawn before is lost and the next paint must redraw it
    // all.
    image = juce::Image (juce::Image::RGB, width, height, true);
    backgroundGradient =
        juce::ColourGradient (gradientTop, 0.0f, 0.0f, gradientBottom, 0.0f, (float)height, false);
    needsFullRedraw = true;
}

void ScrollingAudioGraph::visibilityChanged()
{
    if (isVisible())
    {
        // Blocks are still turned into columns while the component is hidden, so the image may lag
        // behind by then.
        needsFullRedraw = true;
        repaint();
    }
}

void ScrollingAudioGraph::logPaintRate()
{
    if (++paintCount < 1000)
        return;

    const auto now = juce::Time::currentTimeMillis();
    // One thousand paints times 1000 milliseconds over the time elapsed: 20000 ms give 50 per
    // second. The lower limit of 1 avoids dividing by zero.
    const auto rate = 1000000.0 / (double)juce::jmax ((juce::int64)1, now - lastRateTime);
    juce::Logger::writeToLog ("ScrollingAudioGraph::paint() average " + juce::String (rate) + "/s");
    paintCount = 0;
    lastRateTime = now;
}

void ScrollingAudioGraph::paint (juce::Graphics& g)
{
    paintCounter.start();
    logPaintRate();

    std::vector<std::vector<std::pair<float, float>>> allColumns;
    int numNew = 0;

    {
        // The columns and the pending count are taken under one lock, which useTimeSlice() also
        // holds while changing them, so they match. Drawing happens after its release and does not
        // hold up the thread.
        const juce::ScopedLock sl (lock);
        allColumns.reserve (channels.size());

        for (auto& channel : channels)
            allColumns.push_back (channel->levels->getColumns());

        numNew = pendingColumns;
        pendingColumns = 0;
    }

    const auto width = getWidth();

    if (width > 0 && (image.isValid() || !useImage))
    {
        // Without an image nothing survives from the last paint, so all columns are drawn each
        // time. A full redraw starts at x 0, which leaves writeX at 0 afterwards.
        if (!useImage || needsFullRedraw || numNew > width)
        {
            numNew = width;
            writeX = 0;
            needsFullRedraw = false;
        }

        if (useImage)
        {
            juce::Graphics imageGraphics (image);
            drawColumns (imageGraphics, numNew, allColumns);
        }
        else
        {
            drawColumns (g, numNew, allColumns);
        }

        writeX = (writeX + numNew) % width;

        if (useImage)
        {
            // The oldest column is at writeX: it goes to the left edge, the newest to the right.
            const auto height = image.getHeight();
            const auto rightPart = width - writeX;
            g.drawImage (image, 0, 0, rightPart, height, writeX, 0, rightPart, height);

            // At writeX 0 the image is already in order and the first draw covers it.
            if (writeX > 0)
                g.drawImage (image, rightPart, 0, writeX, height, 0, 0, writeX, height);
        }
    }

    paintCounter.stop();
}

void ScrollingAudioGraph::drawColumns (juce::Graphics& g, int numNew,
                                       const std::vector<std::vector<std::pair<float, float>>>& allColumns)
{
    if (numNew <= 0)
        return;

    const auto width = getWidth();
    const auto height = getHeight();
    // New columns that pass the right edge continue at the left. With a width of 400, writeX at
    // 390 and 25 new columns, 15 wrap: the areas cover x 390 to 399 and 0 to 14.
    const auto wrapped = juce::jmax (0, writeX + numNew - width);
    const juce::Rectangle<int> areas[] = {{writeX, 0, numNew - wrapped, height}, {0, 0, wrapped, height}};

    for (const auto& area : areas)
    {
        if (area.isEmpty())
            continue;

        if (backgroundMode == plainBackground)
        {
            g.setColour (backgroundColour);
            g.fillRect (area);
        }
        else if (backgroundMode == gradientBackground)
        {
            g.setGradientFill (backgroundGradient);
            g.fillRect (area);
        }
        else if (useImage)
        {
            // Without a background, the image would otherwise keep the old columns under the new
            // ones.
            image.clear (area);
        }
    }

    const auto bottom = (float)height;

    for (size_t c = 0; c < channels.size() && c < allColumns.size(); ++c)
    {
        auto& channel = *channels[c];
        const auto& columns = allColumns[c];
        const auto numColumns = (int)columns.size();
        const auto numDrawn = juce::jmin (numNew, numColumns);

        if (numDrawn <= 0)
            continue;

        g.setColour (channel.colour);
        juce::Path line;

        for (int j = 0; j < numDrawn; ++j)
        {
            // Pairs the newest columns with the places cleared above. With 400 columns, 25 drawn
            // and writeX at 390, j = 0 puts column 375 at x 390, and j = 10 puts column 385 at x
            // 0.
            const auto x = (writeX + j) % numColumns;
            const auto& column = columns[(size_t)(numColumns - numDrawn + j)];
            const auto lower = juce::jlimit (0.0f, bottom, column.first);
            const auto upper = juce::jlimit (0.0f, bottom, column.second);

            if (channel.drawAsBars)
            {
                const auto top = juce::roundToInt (upper);
                // The extra pixel keeps silence visible: when both edges are at 50, the bar covers
                // row 50.
                const auto end = juce::roundToInt (lower) + 1;

                if (end - top > 0)
                    g.fillRect (x, top, 1, end - top);

                continue;
            }

            const auto px = (float)x + 0.5f;

            // Starts one pixel back at the height where the last paint stopped, so that the line
            // joins up across paints.
            if (j == 0 && x > 0)
            {
                line.startNewSubPath (px - 1.0f, channel.lastY);
                line.lineTo (px, upper);
            }
            else if (j == 0 || x == 0)
            {
                // At the left edge a new piece begins; continuing the old one would draw a stroke
                // back across the whole width.
                line.startNewSubPath (px, upper);
            }
            else
            {
                line.lineTo (px, upper);
            }

            channel.lastY = upper;
        }

        // The line follows the upper edge of each column; only bars use the lower one.
        if (!channel.drawAsBars)
            g.strokePath (line, juce::PathStrokeType (channel.lineThickness));
    }
}

} // namespace zel
