/*
 * Lays out one tab per sidebar the manager lists and turns clicks into application commands. A tab
 * does not show its sidebar itself: clicked() invokes a command, and when the manager reports a
 * change the bar replaces its tabs, each taking its lit state from the manager as it is built. A
 * drag resting on a tab takes the same path through a timer. A pointer to a tab must therefore not
 * be kept across a command or a manager callback.
 */
#include "sv_sidebar_tab_bar.h"

#include <ui/application_commands.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_icon_glyphs.h>

#include <algorithm>
#include <cmath>

namespace
{
/** Edge of the square an icon is drawn in. */
constexpr int sidebarTabIconSize = 20;

/** Room between a tab's edge and its icon or label. */
constexpr int sidebarTabMargin = 8;
} // namespace

//==============================================================================
SidebarTabInfo SvSidebarTabs::makeSidebarTabInfo (const juce::Identifier& sidebarId)
{
    struct Row
    {
        const char* id;
        const char* label;
        int icon, sortOrder;
        juce::CommandID commandID;
    };

    // There is no place 6: "Properties" and unknown sidebars share place 4.
    static const Row rows[] = {
        {"audioAttributes", "Audio Filters", -931, 0, 5114}, {"collections", "Collections", -952, 1, 7019},
        {"tags", "Tags", 0xf02b, 2, 7022},                    {"history", "History", -949, 3, 5104},
        {"properties", "Properties", -958, 4, 5106},          {"support", "Support", -977, 5, 7021},
        {"elektron", "Elektron", -880, 7, 7020},
    };

    for (const auto& row : rows)
        if (sidebarId.toString() == row.id)
            return {sidebarId, row.label, row.icon, row.sortOrder, row.commandID};

    // An id missing from the table still gets a tab. Command 0 names no command in JUCE, and place
    // 4 puts the tab beside "Properties".
    return {sidebarId, "Unnamed", 0xf128, 4, 0};
}

SvSidebarTabs::SvSidebarTabs (ViewStackSidebarManager& managerToUse, ApplicationCommands& commandsToUse)
    : manager (managerToUse), commands (commandsToUse)
{
    manager.addListener (this);
    rebuildTabs();
}

SvSidebarTabs::~SvSidebarTabs()
{
    manager.removeListener (this);
    // Each tab's destructor unregisters from the manager through its owner, so the tabs go while
    // the bar is still whole.
    tabs.clear();
}

void SvSidebarTabs::rebuildTabs()
{
    JUCE_ASSERT_MESSAGE_THREAD

    tabs.clear();

    for (const auto& [id, sidebar] : manager.getSidebars())
    {
        if (id == ViewStackSidebarManager::getNoSidebarName())
            continue;

        tabs.push_back (std::make_unique<SidebarTabButton> (*this, makeSidebarTabInfo (id), sidebar.flag != 0));
        addAndMakeVisible (*tabs.back());
    }

    // Stable, so that tabs sharing a place keep the order in which the manager lists them.
    std::stable_sort (tabs.begin(), tabs.end(), [] (const auto& a, const auto& b)
                      { return a->getInfo().sortOrder < b->getInfo().sortOrder; });

    // The bar's own size has not changed, so JUCE would not call this by itself, and the new tabs
    // would stay at zero size.
    resized();
    repaint();
}

int SvSidebarTabs::getMaxLabelWidth() const
{
    // Measured with the same default font that paintButton() draws with, and rounded up, so the
    // widest label is not taken for a fraction of a pixel less than it needs.
    const juce::Font font;
    int widest = 0;

    for (const auto& tab : tabs)
        widest = juce::jmax (widest, (int)std::ceil (font.getStringWidthFloat (tab->getInfo().label)));

    return widest;
}

SvSidebarTabs::SidebarTabButton* SvSidebarTabs::getTab (int index) const
{
    return juce::isPositiveAndBelow (index, getNumTabs()) ? tabs[(size_t)index].get() : nullptr;
}

juce::Identifier SvSidebarTabs::getSidebarForTab (int index) const
{
    const auto* tab = getTab (index);
    return tab != nullptr ? tab->getInfo().sidebarId : juce::Identifier();
}

void SvSidebarTabs::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::sidebarTabBg);
}

void SvSidebarTabs::resized()
{
    const auto n = getNumTabs();

    if (n == 0)
        return;

    const auto width = getWidth();
    const auto height = getHeight();

    if (width >= height)
    {
        int x = 0;

        for (int i = 0; i < n; ++i)
        {
            const auto remaining = width - x;
            // Whole pixels are shared out and the last tab takes the rest: 500 px for 7 tabs gives
            // six of 71 and one of 74.
            const auto tabWidth = i == n - 1 ? remaining : juce::jmin (remaining, width / n);
            tabs[(size_t)i]->setBounds (x, 0, tabWidth, height);
            x += tabWidth;
        }
    }
    else
    {
        int y = 0;

        for (auto& tab : tabs)
        {
            // Once the height is used up, the tabs that follow get a height of 0, not a negative
            // one.
            const auto tabHeight = juce::jmin (height - y, columnTabHeight);
            tab->setBounds (0, y, width, tabHeight);
            y += tabHeight;
        }
    }
}

void SvSidebarTabs::sidebarsChanged()
{
    rebuildTabs();
}

void SvSidebarTabs::sidebarShown (juce::Component*, const juce::Identifier&)
{
    rebuildTabs();
}

//==============================================================================
SvSidebarTabs::SidebarTabButton::SidebarTabButton (SvSidebarTabs& ownerToUse, const SidebarTabInfo& infoToUse,
                                                   bool dragHoverToUse)
    : juce::Button ({}), owner (ownerToUse), info (infoToUse), dragHover (dragHoverToUse)
{
    if (const auto* command = owner.commands.getCommandManager().getCommandForID (info.commandID))
        setTooltip (command->description.isNotEmpty() ? command->description : command->shortName);

    // A notification would count as a click in JUCE and run the tab's command just for showing its
    // state.
    setToggleState (owner.manager.getCurrentSidebar() == info.sidebarId, juce::dontSendNotification);
    owner.manager.addListener (this);
}

SvSidebarTabs::SidebarTabButton::~SidebarTabButton()
{
    owner.manager.removeListener (this);
    stopTimer();
}

void SvSidebarTabs::SidebarTabButton::sidebarShown (juce::Component*, const juce::Identifier& name)
{
    setToggleState (name == info.sidebarId, juce::dontSendNotification);
}

void SvSidebarTabs::SidebarTabButton::clicked()
{
    // A click on the tab of the current sidebar closes it; a click on another tab invokes that
    // tab's own command.
    const auto command = owner.manager.getCurrentSidebar() == info.sidebarId
                             ? ViewStackSidebarManager::noSidebarCommandID
                             : info.commandID;

    // The command may rebuild the bar, deleting this tab: nothing of it is touched afterwards.
    owner.commands.invoke (juce::ApplicationCommandTarget::InvocationInfo (command), false);
}

void SvSidebarTabs::SidebarTabButton::itemDragEnter (const SourceDetails&)
{
    if (!dragHover)
        return;

    zoomer.startTimer (MouseOverZoomer::startIntervalMs);
    startTimer (dragRestMs);
}

void SvSidebarTabs::SidebarTabButton::itemDragExit (const SourceDetails&)
{
    stopTimer();
}

void SvSidebarTabs::SidebarTabButton::timerCallback()
{
    // Stopped first: the timer would otherwise repeat, and as clicked() may delete this tab,
    // nothing can be done after it.
    stopTimer();
    clicked();
}

//==============================================================================
bool SvSidebarTabs::SidebarTabButton::isNarrow() const
{
    // Compared with the widest label in the bar, not with this tab's own, so tabs of equal width
    // switch between icon and label together.
    return getWidth() < owner.getMaxLabelWidth() + labelRoom;
}

juce::Colour SvSidebarTabs::SidebarTabButton::getForegroundColour (bool lit, bool highlighted)
{
    const auto colour = lit ? SvColours::sidebarTabFgActive : SvColours::sidebarTabFg;

    if (!highlighted)
        return colour;

    // Takes away a sixth of the distance to white: 135 becomes 155, 0 becomes 42 and 255 stays as
    // it is.
    const auto towardsWhite = [] (juce::uint8 v) { return (juce::uint8)(255.0 - (255.0 - v) * 0.8333333); };
    return juce::Colour (towardsWhite (colour.getRed()), towardsWhite (colour.getGreen()),
                         towardsWhite (colour.getBlue()), colour.getAlpha());
}

int SvSidebarTabs::SidebarTabButton::chooseIcon (int icon, bool lit)
{
    return icon == sonicIcon && lit && SvColours::pageBg.getBrightness() < 0.5f ? sonicColouredIcon : icon;
}

void SvSidebarTabs::SidebarTabButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    g.fillAll (SvColours::sidebarTabBg);

    const auto highlighted = isMouseOverButton || isButtonDown;
    const auto lit = getToggleState();
    const auto width = getWidth();
    const auto height = getHeight();

    if (lit || highlighted)
    {
        g.setColour (lit ? SvColours::sidebarTabBgHighlight : SvColours::sidebarTabBgHighlight.withAlpha (0.3f));
        g.fillRoundedRectangle (4.0f, 4.0f, (float)juce::jmax (width - 8, 0), (float)juce::jmax (height - 8, 0),
                                3.0f);
    }

    const auto foreground = getForegroundColour (lit, highlighted);
    const auto icon = chooseIcon (info.icon, lit);
    const auto iconY = (float)(height - sidebarTabIconSize) / 2.0f;
    constexpr auto iconSize = (float)sidebarTabIconSize;

    if (isNarrow())
    {
        drawIconFontGlyphAtSize (g, icon, {(float)(width - sidebarTabIconSize) / 2.0f, iconY, iconSize, iconSize},
                                 foreground);
        return;
    }

    // The slot shrinks in a slim tab but the icon does not, so the icon is centred on the slot. At
    // a width of 100 the slot is 20 and the icon starts at 72; at 30 the slot is 14, from 8 to 22,
    // and the icon starts at 5.
    const auto s = juce::jmin (width - 2 * sidebarTabMargin, sidebarTabIconSize);
    const auto iconX = (float)(width - sidebarTabMargin - s) + (float)(s - sidebarTabIconSize) / 2.0f;
    drawIconFontGlyphAtSize (g, icon, {iconX, iconY, iconSize, iconSize}, foreground);

    // The room left of the icon's slot, from which one more margin is taken below. At a width of
    // 100 it is 64, so the label runs from 8 to 64 and the icon follows at 72. When t is under the
    // margin or negative, jmin() yields t itself and the label's width is 0.
    const auto t = width - 2 * sidebarTabMargin - s;
    g.setColour (foreground);
    g.setFont (juce::Font());
    g.drawText (info.label, sidebarTabMargin, (height - sidebarTabIconSize) / 2, t - juce::jmin (t, sidebarTabMargin),
                sidebarTabIconSize, juce::Justification::centredRight, true);
}
