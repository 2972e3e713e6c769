// The "graph" page: a scrolling audio graph fed in real time with a generated tone, through its
// block FIFO, from a thread of its own as an audio callback would feed it.

#include "gallery_page.h"

#include <zel/gui/zel_scrolling_audio_graph.h>

#include <cmath>

namespace
{
/** Makes a stereo tone whose loudness swells and fades, in blocks paced like an audio device's,
    and pushes each block into the graph.
*/
class GraphPageToneFeeder : public juce::Thread
{
public:
    explicit GraphPageToneFeeder (zel::ScrollingAudioGraph& graphToFeed)
        : juce::Thread ("gallery tone"), graph (graphToFeed)
    {
    }

    ~GraphPageToneFeeder() override { stopThread (2000); }

    void run() override
    {
        juce::AudioBuffer<float> block (2, blockSize);
        auto nextBlockTime = juce::Time::getMillisecondCounterHiRes();

        while (!threadShouldExit())
        {
            for (int i = 0; i < blockSize; ++i, ++sampleIndex)
            {
                const auto t = (double)sampleIndex / sampleRate;
                const auto envelope = 0.55 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 0.4 * t);
                const auto tone = std::sin (juce::MathConstants<double>::twoPi * 880.0 * t);
                block.setSample (0, i, (float)(envelope * tone));
                block.setSample (
                    1, i,
                    (float)(0.5 * envelope * std::sin (juce::MathConstants<double>::twoPi * 1320.0 * t)));
            }

            graph.pushBlock (block, blockSize);

            nextBlockTime += 1000.0 * blockSize / sampleRate;
            const auto waitMs = (int)(nextBlockTime - juce::Time::getMillisecondCounterHiRes());

            if (waitMs > 0)
                wait (waitMs);
        }
    }

private:
    static constexpr int blockSize = 256;
    static constexpr double sampleRate = 44100.0;

    zel::ScrollingAudioGraph& graph;
    juce::int64 sampleIndex = 0;
};

class GraphPage : public juce::Component
{
public:
    GraphPage()
    {
        graph.setBackground (zel::ScrollingAudioGraph::gradientBackground, juce::Colours::black,
                             juce::Colour (0xff24303c), juce::Colour (0xff0c1014));

        zel::ScrollingAudioGraph::ChannelStyle bars;
        bars.colour = juce::Colour (0xff4fc3f7);
        bars.secondsShown = 2.0;
        graph.addChannel (bars);

        zel::ScrollingAudioGraph::ChannelStyle line;
        line.colour = juce::Colour (0xffffb74d);
        line.drawAsBars = false;
        line.lineThickness = 2.0f;
        line.secondsShown = 2.0;
        line.absoluteMode = true;
        graph.addChannel (line);

        addAndMakeVisible (graph);
        graph.start();
        feeder.startThread();
    }

    ~GraphPage() override
    {
        // The feeder pushes into the graph: it stops first.
        feeder.stopThread (2000);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff101418)); }

    void resized() override { graph.setBounds (getLocalBounds().reduced (20)); }

private:
    zel::ScrollingAudioGraph graph;
    GraphPageToneFeeder feeder{graph};
};

const GalleryPage::Registration graphPageRegistration ("graph", [] { return std::make_unique<GraphPage>(); });
} // namespace
