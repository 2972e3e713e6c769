/*
 * Keeps a column of buttons in step with the sidebar manager. The constructor and each change of
 * the registered sidebars go through rebuildTabs(), which throws the old buttons away and makes
 * new ones. A click only performs the sidebar's command; the highlight moves later, when the
 * manager reports through sidebarShown() which sidebar is up. While painting, each tab asks the
 * column for the highlighted name and the widest label, so the tabs agree on both.
 */
#include "sv_sidebar_tabs.h"

#include "application_commands.h"
#include "sv_colour_scheme.h"
#include "sv_fonts.h"

#include <cmath>

namespace
{
/** Room left and right of a label in the wide column. */
constexpr int sidebarTabLabelMargin = 8;
} // namespace

//==============================================================================
/** One tab: its sidebar's name, drawn narrow or wide as the column's width allows. */
class SvSidebarTabs::Tab : public juce::Button
{
public:
    // The identifier is copied, so the tab keeps its name even when the manager drops the entry.
    Tab (SvSidebarTabs& ownerToUse, const juce::Identifier& sidebarToShow)
        : juce::Button (sidebarToShow.toString()), owner (ownerToUse), sidebar (sidebarToShow)
    {
    }

    /** The button stops using itself once this returns, so the column may rebuild its tabs
        from inside the command.
    */
    void clicked() override { owner.showSidebarOfTab (sidebar); }

    const juce::Identifier& getSidebar() const noexcept { return sidebar; }

    /** The title the sidebar's component carries as its id ("Properties Editor"), else its name. */
    juce::String getLabel() const
    {
        const auto& sidebars = owner.manager.getSidebars();

        // A sidebar that is gone, has no component or has a component without an id falls through
        // to the plain name.
        if (const auto found = sidebars.find (sidebar); found != sidebars.end() && found->second.component != nullptr)
            if (const auto title = found->second.component->getComponentID(); title.isNotEmpty())
                return title;

        return sidebar.toString();
    }

    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool) override
    {
        const auto isHighlighted = owner.getHighlightedSidebar() == sidebar;

        if (isHighlighted || isMouseOverButton)
        {
            // The highlight wins over the mouse: a highlighted tab stays at 0.3 when hovered.
            g.setColour (SvColours::sidebarTabBgHighlight.withAlpha (isHighlighted ? 0.3f : 0.15f));
            g.fillRoundedRectangle (getLocalBounds().reduced (4).toFloat(), 3.0f);
        }

        const auto label = getLabel();
        // The test uses the widest label, not this tab's own, so all tabs switch together. With a
        // widest label of 100 px the limit is 116: a 116 px column is wide, a 115 px one narrow.
        const auto isNarrow = getWidth() < owner.getWidestLabelWidth() + 2 * sidebarTabLabelMargin;

        g.setColour (isHighlighted ? SvColours::sidebarTabFgActive : SvColours::sidebarTabFg);
        g.setFont (getLabelFont());

        if (isNarrow)
            g.drawText (label.substring (0, 1).toUpperCase(), getLocalBounds(), juce::Justification::centred,
                        false);
        else
            g.drawText (label, getLocalBounds().reduced (sidebarTabLabelMargin, 0),
                        juce::Justification::centredLeft, true);
    }

private:
    SvSidebarTabs& owner;
    const juce::Identifier sidebar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Tab)
};

//==============================================================================
SvSidebarTabs::SvSidebarTabs (ViewStackSidebarManager& managerToUse, ApplicationCommands& commandsToUse)
    : manager (managerToUse), commands (commandsToUse), highlighted (managerToUse.getCurrentSidebar())
{
    // The listener hears only of later changes, so the tabs and the highlight are first taken from
    // the manager's present state.
    rebuildTabs();
    manager.addListener (this);
}

SvSidebarTabs::~SvSidebarTabs()
{
    manager.removeListener (this);
}

juce::Font SvSidebarTabs::getLabelFont()
{
    constexpr auto height = 13.0f;

    // A font made from a typeface starts at JUCE's default height, hence withHeight(). Without the
    // embedded face a bold default font of the same height serves.
    if (auto face = findEmbeddedTypeface (juce::Font ("Montserrat", "Semibold", height)))
        return juce::Font (face).withHeight (height);

    return juce::Font (height, juce::Font::bold);
}

juce::Identifier SvSidebarTabs::getSidebarForTab (int index) const
{
    return juce::isPositiveAndBelow (index, getNumTabs()) ? tabs[(size_t)index]->getSidebar()
                                                          : juce::Identifier();
}

juce::Button* SvSidebarTabs::getTab (int index) const
{
    return juce::isPositiveAndBelow (index, getNumTabs()) ? tabs[(size_t)index].get() : nullptr;
}

int SvSidebarTabs::getWidestLabelWidth() const
{
    const auto font = getLabelFont();
    int widest = 0;

    for (auto& tab : tabs)
        widest = juce::jmax (widest, (int)std::ceil (font.getStringWidthFloat (tab->getLabel())));

    return widest;
}

//==============================================================================
void SvSidebarTabs::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::sidebarTabBg);
}

void SvSidebarTabs::resized()
{
    // The third tab starts at 2 * 39 = 78. The column's height plays no part, so tabs may run past
    // its bottom edge.
    for (size_t i = 0; i < tabs.size(); ++i)
        tabs[i]->setBounds (0, (int)i * tabHeight, getWidth(), tabHeight);
}

//==============================================================================
void SvSidebarTabs::sidebarsChanged()
{
    rebuildTabs();
}

void SvSidebarTabs::sidebarShown (juce::Component*, const juce::Identifier& name)
{
    highlighted = name;
    repaint();
}

void SvSidebarTabs::rebuildTabs()
{
    JUCE_ASSERT_MESSAGE_THREAD

    tabs.clear();

    for (auto& entry : manager.getSidebars())
    {
        if (entry.first == ViewStackSidebarManager::getNoSidebarName())
            continue;

        // The vector owns the button; the parent only points to it, and a deleted component takes
        // itself off its parent.
        tabs.push_back (std::make_unique<Tab> (*this, entry.first));
        addAndMakeVisible (*tabs.back());
    }

    // The column's own size has not changed, so JUCE would not call this for the new tabs, which
    // would stay without bounds.
    resized();
    repaint();
}

void SvSidebarTabs::showSidebarOfTab (const juce::Identifier& name)
{
    // Looked up at the click: the sidebar may have been registered again under another command.
    const auto found = manager.getSidebars().find (name);

    // A click on a sidebar that is no longer registered does nothing.
    if (found != manager.getSidebars().end())
        commands.invoke (juce::ApplicationCommandTarget::InvocationInfo (found->second.commandID), false);
}
