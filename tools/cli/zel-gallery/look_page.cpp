// The "look" page: JUCE's standard controls as the framework's look draws them, with an alert
// box and a tooltip to try.

#include "gallery_page.h"

namespace
{
// Fills its controls with sample values in the constructor and places them at fixed coordinates in
// resized(). The controls are plain members, so adding them as children passes no ownership. The
// static registration at the end stores a factory under the page's name, and the controls come
// into being when the gallery calls that factory.
class LookPage : public juce::Component
{
public:
    LookPage()
    {
        for (auto* c : std::initializer_list<juce::Component*>{&download, &favourite, &loop, &sync, &combo,
                                                               &slider, &tabs, &properties, &alert})
            addAndMakeVisible (c);

        download.setTooltip ("A tooltip in the framework's look");
        // Makes this button hold its on/off state between clicks, so the look's "on" drawing shows
        // from the start beside the plain download button.
        favourite.setClickingTogglesState (true);
        favourite.setToggleState (true, juce::dontSendNotification);
        loop.setToggleState (true, juce::dontSendNotification);
        // Item IDs count up from 1, since JUCE keeps 0 for "nothing selected"; ID 2 is therefore
        // "Snare".
        combo.addItemList ({"Kick", "Snare", "Hat"}, 1);
        combo.setSelectedId (2, juce::dontSendNotification);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.35, juce::dontSendNotification);
        tabs.addTab ("Loops", juce::Colour (0xff505050), 0);
        tabs.addTab ("One shots", juce::Colour (0xff505050), 1);
        tabs.setCurrentTabIndex (0);

        juce::Array<juce::PropertyComponent*> section;
        // The panel takes ownership of these raw pointers in addSection(). Each Value wraps its
        // own var, so edits change nothing outside the panel.
        section.add (
            new juce::TextPropertyComponent (juce::Value (juce::var ("Breakbeat")), "Name", 40, false));
        section.add (new juce::BooleanPropertyComponent (juce::Value (juce::var (true)), "Loop", "on"));
        properties.addSection ("Sample", section);

        // showAsync() returns at once and the box may outlast the click, so the lambda captures
        // nothing from the page; the null callback means the chosen button is ignored.
        alert.onClick = []
        {
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::InfoIcon)
                                              .withTitle ("Export finished")
                                              .withMessage ("The loop was written to the export folder.")
                                              .withButton ("OK"),
                                          nullptr);
        };
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2e2d2c)); }

    void resized() override
    {
        download.setBounds (20, 20, 140, 28);
        favourite.setBounds (170, 20, 140, 28);
        alert.setBounds (320, 20, 140, 28);
        loop.setBounds (20, 64, 90, 24);
        sync.setBounds (120, 64, 90, 24);
        combo.setBounds (20, 104, 190, 24);
        slider.setBounds (20, 144, 290, 24);
        tabs.setBounds (20, 184, 290, 28);
        properties.setBounds (20, 232, 440, 90);
    }

private:
    juce::TextButton download{"Download"}, favourite{"Favourite"}, alert{"Show alert"};
    juce::ToggleButton loop{"Loop"}, sync{"Sync"};
    juce::ComboBox combo;
    juce::Slider slider{juce::Slider::LinearHorizontal, juce::Slider::NoTextBox};
    juce::TabbedButtonBar tabs{juce::TabbedButtonBar::TabsAtTop};
    juce::PropertyPanel properties;
};

const GalleryPage::Registration registration ("look", [] { return std::make_unique<LookPage>(); });
} // namespace
