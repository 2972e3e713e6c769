// The "values" page: value boxes set up the ways the application's tempo, pitch, volume and
// mix boxes would be, to try dragging, the wheel, Alt+click and typing.

#include "gallery_page.h"

#include <zel/gui/zel_adjustable_box.h>

namespace
{
class ValuesPage : public juce::Component, private zel::AdjustableBox::Listener
{
public:
    ValuesPage()
    {
        auto& tempo = addBox ("Tempo", false);
        tempo.setRange (20.0, 300.0, 0.1);
        tempo.setDecimalPlaces (1);
        tempo.setTextSuffix (" bpm");
        tempo.setResetValue (120.0);
        // Set without a message, like the other starting values, so lastChange keeps saying that
        // nothing has changed until a box is really moved.
        tempo.setValue (120.0, juce::dontSendNotification);

        auto& pitch = addBox ("Pitch", false);
        pitch.setRange (-12.0, 12.0, 1.0);
        pitch.setDecimalPlaces (0);
        pitch.setTextSuffix (" st");
        pitch.setValue (-3.0, juce::dontSendNotification);

        auto& volume = addBox ("Volume (skewed)", false);
        volume.setRange (0.0, 2.0, 0.01);
        volume.setSkewFactor (0.5);
        volume.setResetValue (1.0);
        volume.setValue (1.0, juce::dontSendNotification);

        auto& mix = addBox ("Mix (percentage, OFF at zero)", false);
        mix.setRange (0.0, 1.0);
        mix.setShowAsPercentage (true, true);
        mix.setValue (0.0, juce::dontSendNotification);

        auto& mixFine = addBox ("Mix, shared value, notified on release", true);
        mixFine.setRange (0.0, 1.0);
        mixFine.setShowAsPercentage (true, false);
        mixFine.setNotifyOnRelease (true);
        // referTo makes both boxes use one underlying value, so a change in either reaches the
        // other. It takes over the 0.0 set on the mix box, so no setValue is needed here.
        mixFine.getValueObject().referTo (mix.getValueObject());

        lastChange.setColour (juce::Label::textColourId, juce::Colours::silver);
        addAndMakeVisible (lastChange);
    }

    // The boxes are destroyed with rows after this body has run, and lastChange goes even before
    // them, so they must stop calling this page first.
    ~ValuesPage() override
    {
        for (auto& row : rows)
            row.box->removeListener (this);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff2a2a2a));

        // The box draws black text on whatever is behind it, as the application's toolbars do.
        for (auto& row : rows)
        {
            g.setColour (juce::Colour (0xffe8e8e8));
            g.fillRect (row.box->getBounds());
        }
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced (20);

        for (auto& row : rows)
        {
            // Each row takes 34 pixels plus a gap of 6, and its box is centred with 5 pixels above
            // and below. Five rows after the margin of 20 put lastChange at 220.
            auto line = area.removeFromTop (34);
            row.caption->setBounds (line.removeFromLeft (280));
            row.box->setBounds (line.removeFromLeft (110).withSizeKeepingCentre (110, 24));
            area.removeFromTop (6);
        }

        lastChange.setBounds (area.removeFromTop (30));
    }

private:
    struct Row
    {
        std::unique_ptr<juce::Label> caption;
        std::unique_ptr<zel::AdjustableBox> box;
    };

    // Builds the caption and box, listens to the box and stores both in rows, which owns them. The
    // reference returned stays valid while later rows are added, because moving a Row moves only
    // its pointers and the box stays where it is on the heap.
    zel::AdjustableBox& addBox (const juce::String& name, bool withLabel)
    {
        Row row;
        row.caption = std::make_unique<juce::Label> (name + " caption", name);
        row.caption->setColour (juce::Label::textColourId, juce::Colours::silver);
        row.box = std::make_unique<zel::AdjustableBox> (name, withLabel);
        row.box->setTooltip ("Drag, turn the wheel, Alt+click to reset, double-click to type");
        row.box->setEditorFont (juce::Font (15.0f));
        row.box->addListener (this);

        // The label is taken to be the box's first child; if that child is something else, the
        // cast gives null and the colour is left alone.
        if (withLabel)
            if (auto* label = dynamic_cast<juce::Label*> (row.box->getChildComponent (0)))
                label->setColour (juce::Label::textColourId, juce::Colours::darkblue);

        addAndMakeVisible (*row.caption);
        addAndMakeVisible (*row.box);
        rows.push_back (std::move (row));
        return *rows.back().box;
    }

    void adjustableBoxValueChanged (zel::AdjustableBox* box) override
    {
        lastChange.setText ("Changed: " + box->getName() + " = " + juce::String (box->getValue()),
                            juce::dontSendNotification);
    }

    std::vector<Row> rows;
    juce::Label lastChange{"last change", "Changed: nothing yet"};
};

const GalleryPage::Registration valuesPage{"values", [] { return std::make_unique<ValuesPage>(); }};
} // namespace
