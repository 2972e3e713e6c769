// The "sliders" page: the kit's sliders in each display mode (decibels, percent, note names,
// plain numbers with a suffix) and in the styles its look draws, each with its name label
// below it and the value pop-up shown while dragging.

#include "gallery_page.h"

#include <zel/gui/zel_knob.h>
#include <zel/gui/zel_label_zl.h>
#include <zel/gui/zel_slider_base.h>

namespace
{
// Builds a set of sliders through add(), which gives each one a style and a label, stores the pair
// in rows and returns the slider so the constructor can set its mode, range and value. resized()
// then walks rows in the order they were added and picks a place by slider style. The destructor
// unhooks the labels before the pairs are destroyed.
class SlidersPage : public juce::Component
{
public:
    SlidersPage()
    {
        auto& gain = add (std::make_unique<zel::SliderBase> ("Gain"), juce::Slider::LinearHorizontal);
        gain.setDecibelMode (true);
        gain.setRange (0.0, 2.0);
        // The skew is worked out from the current range, so this follows setRange(). Here 0.5 is a
        // quarter of the way through 0 to 2 but sits at the middle of the track, where the slider
        // starts.
        gain.setSkewFactorFromMidPoint (0.5);
        gain.setValue (0.5);

        auto& mix = add (std::make_unique<zel::SliderBase> ("Mix"), juce::Slider::LinearBar);
        mix.setPercentMode (true);
        mix.setOffAtZero (true);
        mix.setRange (0.0, 1.0);
        mix.setValue (0.0);

        auto& cutoff = add (std::make_unique<zel::SliderBase> ("Cutoff"), juce::Slider::LinearHorizontal);
        cutoff.setNoteMode (true);
        cutoff.setSuffix (" Hz");
        cutoff.setDecimalPlaces (1);
        cutoff.setRange (20.0, 20000.0);
        cutoff.setSkewFactorFromMidPoint (1000.0);
        cutoff.setValue (440.0);

        auto& pitch = add (std::make_unique<zel::Knob> ("Pitch"), juce::Slider::RotaryHorizontalVerticalDrag);
        pitch.setSuffix (" st");
        // The third argument is the step: the knob stops only on whole numbers, 49 positions from
        // -24 to 24.
        pitch.setRange (-24.0, 24.0, 1.0);
        pitch.setValue (7.0);

        auto& pan = add (std::make_unique<zel::Knob> ("Pan"), juce::Slider::RotaryHorizontalVerticalDrag);
        pan.setDecimalPlaces (2);
        pan.setRange (-1.0, 1.0);
        pan.setValue (-0.25);

        auto& level = add (std::make_unique<zel::SliderBase> ("Level"), juce::Slider::LinearBarVertical);
        level.setDecibelMode (true);
        level.setRange (0.0, 1.0);
        level.setValue (0.7);
    }

    ~SlidersPage() override
    {
        // Each slider was handed a plain pointer to its label, and a Row destroys its label before
        // its slider, so the pointer is cleared while both still exist.
        for (auto& row : rows)
            row.slider->setAttachedLabel (nullptr);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff262626)); }

    void resized() override
    {
        auto area = getLocalBounds().reduced (20);
        auto left = area.removeFromLeft (420);

        for (auto& row : rows)
        {
            const auto style = row.slider->getSliderStyle();

            // The slice from removeFromLeft() is a temporary, so removeFromTop() trims only that
            // slice and area loses width alone. Each knob takes a 110-wide column and ends up 90
            // by 90.
            if (style == juce::Slider::RotaryHorizontalVerticalDrag)
                row.slider->setBounds (area.removeFromLeft (110).removeFromTop (110).reduced (10));
            else if (style == juce::Slider::LinearBarVertical)
                row.slider->setBounds (area.removeFromLeft (60).removeFromTop (200).reduced (10, 0));
            else
            {
                // Each horizontal slider uses 70 pixels of the left column, 30 for itself and 40
                // for the gap, so their tops lie at 20, 90 and 160.
                row.slider->setBounds (left.removeFromTop (30));
                left.removeFromTop (40); // room for the label below
            }
        }
    }

private:
    struct Row
    {
        std::unique_ptr<zel::SliderBase> slider;
        std::unique_ptr<zel::LabelZL> label;
    };

    // Takes ownership of the slider. The returned reference stays valid when rows grows, because
    // moving a Row moves the pointers and not the components.
    zel::SliderBase& add (std::unique_ptr<zel::SliderBase> slider, juce::Slider::SliderStyle style)
    {
        Row row;
        row.slider = std::move (slider);
        row.slider->setSliderStyle (style);

        // The two bar styles match neither branch and keep their default text box settings.
        if (style == juce::Slider::RotaryHorizontalVerticalDrag)
            row.slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 18);
        else if (style != juce::Slider::LinearBar && style != juce::Slider::LinearBarVertical)
            row.slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 90, 22);

        row.slider->setShowsValuePopup (true);
        row.label = std::make_unique<zel::LabelZL> (row.slider->getName() + " label", row.slider->getName());
        row.label->setColour (juce::Label::textColourId, juce::Colour (0xffc0c0c0));
        row.label->setJustificationType (juce::Justification::centred);
        row.slider->setAttachedLabel (row.label.get());

        addAndMakeVisible (*row.slider);
        // Attaching makes the label join the slider's parent and follow its moves, which is why
        // the page neither adds nor positions labels itself.
        row.label->attachToComponent (row.slider.get(), false);
        // The local row is empty after this move, so the slider has to be reached through
        // rows.back().
        rows.push_back (std::move (row));
        return *rows.back().slider;
    }

    std::vector<Row> rows;
};

const GalleryPage::Registration slidersPage{"sliders", [] { return std::make_unique<SlidersPage>(); }};
} // namespace
