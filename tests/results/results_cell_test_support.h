#pragma once

// A tag look-and-feel for the cell tests: each tag has a fixed width (40 unless set), a name of
// its own and a place in a chosen order; drawing fills the chip with one colour, so that image
// checks can see where chips went.

#include <searchbox/sv_tag_look_and_feel.h>

#include <map>

namespace resultstest
{
class FixedWidthTagLookAndFeel : public svsdk::TagLookAndFeel
{
public:
    std::map<juce::Uuid, int> widths;
    std::map<juce::Uuid, int> order;
    std::map<juce::Uuid, juce::String> names;
    int drawCount = 0;

    void drawTag (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Rectangle<float>, const juce::Uuid&,
                  bool, int, bool, bool) override
    {
        ++drawCount;
        g.setColour (juce::Colours::red);
        g.fillRect (bounds);
    }

    int getTagTextWidth (const juce::Uuid& tag, int, bool) override
    {
        const auto found = widths.find (tag);
        return found != widths.end() ? found->second : 40;
    }

    juce::String getTagName (const juce::Uuid& tag, bool) override
    {
        const auto found = names.find (tag);
        return found != names.end() ? found->second : juce::String ("?");
    }

    bool isTagBefore (const juce::Uuid& a, const juce::Uuid& b) override { return order[a] < order[b]; }

    void drawTagCloseButton (juce::Graphics&, juce::Rectangle<int>, bool, bool) override {}
};
} // namespace resultstest
