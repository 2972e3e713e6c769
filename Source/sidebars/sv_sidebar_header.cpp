/*
 * Paints the sidebars' title strips and runs the tag filter's switch for unused tags. The stored
 * option is the only state of that switch: the label and the flag are read from it each time, so
 * there is no copy to keep in step. A mouse click and message 61 both end in clicked(), which
 * writes the option, then tells the sidebar and repaints the button.
 */
#include "sv_sidebar_header.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>

#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

namespace
{
/** The heading face at a height, given to the font directly: the embedded face is not known
    to the system by name, whichever look and feel is installed.
*/
juce::Font sidebarHeadingFont (const juce::String& style, float height)
{
    // A font made from a typeface starts at JUCE's default height, so the height is set again.
    // When no embedded face is found, the font is asked for by name.
    if (auto face = findEmbeddedTypeface (juce::Font ("Montserrat", style, height)))
        return juce::Font (face).withHeight (height);

    return juce::Font ("Montserrat", style, height);
}
} // namespace

//==============================================================================
void paintSidebarHeading (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title)
{
    g.setColour (SvColours::sidebarHeadingBg);
    g.fillRect (bounds);

    const juce::Rectangle<int> titleArea (bounds.getX() + 10, bounds.getY() + 10,
                                          juce::jmax (0, bounds.getWidth() - 20),
                                          juce::jmax (0, bounds.getHeight() - 20));

    g.setColour (SvColours::sidebarHeadingTitle);
    g.setFont (sidebarHeadingFont ("Bold", 19.0f));
    g.drawText (title, titleArea, juce::Justification::left, true);
}

//==============================================================================
TagFilterSidebarHeader::ToggleShowUnusedTagsButton::ToggleShowUnusedTagsButton (TagFilterSidebarHeader& owner)
    : juce::Button ("toggle show unused tags"), header (owner)
{
}

juce::String TagFilterSidebarHeader::ToggleShowUnusedTagsButton::getLabel() const
{
    return header.isShowingUnusedTags() ? "Hide unused" : "Show unused";
}

void TagFilterSidebarHeader::ToggleShowUnusedTagsButton::clicked()
{
    const auto show = !header.isShowingUnusedTags();
    // Stored before the sidebar is told, so a tree that reads the option while it is rebuilt finds
    // the new value.
    header.getOptions().setValue (SettingsKeys::show_unused_tags, show);

    if (auto* target = dynamic_cast<ShowUnusedTagsTarget*> (&header.sidebar))
        target->setShowUnusedTags (show);

    repaint();
}

void TagFilterSidebarHeader::ToggleShowUnusedTagsButton::paintButton (juce::Graphics& g, bool, bool)
{
    juce::AttributedString label;
    label.setJustification (juce::Justification::centredRight);
    label.setWordWrap (juce::AttributedString::byWord);
    // The button sits on the dark heading, where the sidebars' dark text-button colour cannot be
    // read: it takes the heading's own title colour.
    label.append (getLabel(), sidebarHeadingFont ("Semibold", 14.0f), SvColours::sidebarHeadingTitle);
    label.draw (g, getLocalBounds().toFloat());
}

//==============================================================================
TagFilterSidebarHeader::TagFilterSidebarHeader (const AppServices& servicesToUse,
                                                const juce::String& titleToShow,
                                                juce::Component& sidebarToHead)
    : services (servicesToUse), title (titleToShow), sidebar (sidebarToHead), toggleButton (*this)
{
    addAndMakeVisible (toggleButton);

    if (services.messageBus != nullptr)
        tagOptionsHandler = std::make_unique<SimpleHandlerNoContent<TagOptionsChanged>> (
            *services.messageBus, [this] { tagOptionsChanged(); });
}

TagFilterSidebarHeader::~TagFilterSidebarHeader()
{
    // The handler is declared before the button, so left to itself it would be destroyed after it.
    // Resetting it here stops message 61 from reaching a header whose button is gone.
    tagOptionsHandler.reset();
}

zel::AppOptions& TagFilterSidebarHeader::getOptions() const
{
    return services.options != nullptr ? *services.options : *zel::getAppOptions();
}

bool TagFilterSidebarHeader::isShowingUnusedTags() const
{
    return (bool)getOptions().getValue (SettingsKeys::show_unused_tags);
}

void TagFilterSidebarHeader::tagOptionsChanged()
{
    // Unused tags shown already: the new tag is visible as it is.
    if (isShowingUnusedTags())
        return;

    // clicked() flips the option, so the test above is what keeps a new tag from hiding the unused
    // ones. The direct call runs at once and tells no button listeners.
    toggleButton.clicked();
    repaint();
}

void TagFilterSidebarHeader::paint (juce::Graphics& g)
{
    paintSidebarHeading (g, getLocalBounds(), title);
}

void TagFilterSidebarHeader::resized()
{
    // The right half of the header once its 10 px margin is taken off.
    const auto available = juce::jmax (0, getWidth() - 10);
    // At a width of 210 the button spans 100 to 200, which leaves the margin on the right. A spare
    // pixel goes to the left part: 211 gives 101 to 201.
    toggleButton.setBounds (available - available / 2, 0, available / 2, getHeight());
}

//==============================================================================
ComponentSpacer::ComponentSpacer()
{
    setInterceptsMouseClicks (false, false);
}

void ComponentSpacer::paint (juce::Graphics& g)
{
    g.setColour (SvColours::dragableBars);
    g.fillRect (getLocalBounds());
}
