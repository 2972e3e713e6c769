/*
 * Draws the account button and keeps it current. paint() gathers the size, balance, threshold,
 * label width and hover state into an Appearance, and the static draw() works from that alone,
 * choosing between the narrow and the wide form with isCompact(). The balance is not cached but
 * read at each paint, so the account message only has to cause a repaint.
 */
#include "sv_account_points_button.h"

#include "sv_sidebar_tab_bar.h"
#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>

namespace
{
constexpr juce::juce_wchar accountIconGlyph = 0xF007; // a user silhouette
constexpr int accountIconSize = 20;

/** The label colour while the mouse is over the button: each channel a sixth of the way less
    dark, the alpha kept.
*/
juce::Colour pointsButtonHoverColour (juce::Colour colour)
{
    // Worked out in int, dropping the fraction of the part taken off: 0 becomes 255 - 212 = 43,
    // 100 becomes 255 - 129 = 126, and 255 stays as it is.
    const auto lighten = [] (juce::uint8 value) { return (juce::uint8) (255 - (255 - (int)value) * 5 / 6); };
    return juce::Colour (lighten (colour.getRed()), lighten (colour.getGreen()), lighten (colour.getBlue()),
                         colour.getAlpha());
}

juce::Colour pointsButtonLabelColour (bool isMouseOver)
{
    return isMouseOver ? pointsButtonHoverColour (SvColours::sidebarTabFg) : SvColours::sidebarTabFg;
}
} // namespace

//==============================================================================
AccountPointsSidebarTabsButton::AccountPointsSidebarTabsButton (SvAccountInformation* accountInformation,
                                                                juce::ApplicationCommandManager* commands,
                                                                SimpleMessageManager* bus,
                                                                SvSidebarTabs& tabColumn)
    : account (accountInformation), commandManager (commands), tabs (tabColumn)
{
    // paint() reads isMouseOver(), so the hover colours need a repaint when the mouse enters or
    // leaves.
    setRepaintsOnMouseActivity (true);

    if (bus != nullptr)
        accountChangedHandler =
            std::make_unique<SimpleHandlerNoContent<SvAccountInformation::AccountInformationChanged>> (
                *bus, [this] { repaint(); });
}

AccountPointsSidebarTabsButton::~AccountPointsSidebarTabsButton()
{
    // The handler's callback captures this, so it goes before anything else in the button.
    accountChangedHandler.reset();
}

//==============================================================================
juce::String AccountPointsSidebarTabsButton::formatCompactPoints (int points)
{
    if (points < 1000)
        return juce::String (points);

    // Both divisions cut off rather than round, so 1999 reads "1.9k". There is no larger unit:
    // 1250000 reads "1250.0k".
    return juce::String (points / 1000) + "." + juce::String ((points % 1000) / 100) + "k";
}

juce::String AccountPointsSidebarTabsButton::formatPointsWithUnit (int points)
{
    return juce::String (points) + (points == 1 ? " point" : " points");
}

bool AccountPointsSidebarTabsButton::isCompact (int width, int widestTabLabelWidth) noexcept
{
    // The 44 is what draw() takes off the width in the wide form: 20 for the icon and three gaps
    // of 8. With a widest label of 60, a button 104 wide leaves exactly 60 for text and is wide,
    // while 103 is compact.
    return width < widestTabLabelWidth + 44;
}

juce::Colour AccountPointsSidebarTabsButton::getPointsColour (const Appearance& appearance)
{
    // A balance equal to the threshold is not low.
    if (appearance.points < appearance.lowPointsThreshold)
        return SvColours::accountButtonLowPointsFg;

    const auto label = pointsButtonLabelColour (appearance.isMouseOver);
    // Brightness stops at 1: 0.5 becomes 0.75, and 0.8 becomes 1.
    return label.withBrightness (juce::jmin (1.0f, label.getBrightness() * 1.5f)).withAlpha (1.0f);
}

void AccountPointsSidebarTabsButton::draw (juce::Graphics& g, const Appearance& appearance)
{
    const auto w = appearance.width, h = appearance.height;

    g.setColour (SvColours::sidebarTabBg);
    g.fillRect (0, 0, w, h);

    if (appearance.isMouseOver)
    {
        g.setColour (SvColours::sidebarTabBgHighlight.withAlpha (0.3f));
        g.fillRoundedRectangle (juce::Rectangle<int> (4, 4, w - 8, h - 8).toFloat(), 3.0f);
    }

    const auto fg = pointsButtonLabelColour (appearance.isMouseOver);
    const auto pointsColour = getPointsColour (appearance);
    // The icon's band is 28 high at most. In the compact form, a button no taller than that leaves
    // no height for the balance.
    const auto iconRow = juce::jmin (h, 28);

    if (isCompact (w, appearance.widestTabLabelWidth))
    {
        g.setColour (fg);
        drawIconGlyph (g, accountIconGlyph,
                       juce::Rectangle<int> ((w - accountIconSize) / 2, (iconRow - accountIconSize) / 2,
                                             accountIconSize, accountIconSize)
                           .toFloat(),
                       0);

        g.setColour (pointsColour);
        g.setFont (juce::Font (12.0f));
        g.drawText (formatCompactPoints (appearance.points),
                    juce::Rectangle<int> (0, iconRow, w, h - iconRow), juce::Justification::centred, true);
        return;
    }

    // With n at 20 and a height of 28 or more, the icon sits at x = w - 28 and y = -1 + 5 = 4.
    const auto n = juce::jmin (w - 16, accountIconSize);
    g.setColour (fg);
    drawIconGlyph (g, accountIconGlyph,
                   juce::Rectangle<int> (w - n - 8 + (n - accountIconSize) / 2, (iconRow - 30) / 2 + 5,
                                         accountIconSize, accountIconSize)
                       .toFloat(),
                   0);

    // For w = 120 this gives 84, then 76, so the text runs from 8 to 84 and the icon starts at 92.
    auto textWidth = w - n - 16;
    textWidth -= juce::jmin (textWidth, 8);
    const auto top = (iconRow - 30) / 2;

    g.setFont (juce::Font());
    g.drawText ("Account", juce::Rectangle<int> (8, top, textWidth, 15), juce::Justification::right, true);

    g.setColour (pointsColour);
    g.setFont (juce::Font (12.0f));
    g.drawText (formatPointsWithUnit (appearance.points), juce::Rectangle<int> (8, top + 15, textWidth, 15),
                juce::Justification::right, true);
}

//==============================================================================
int AccountPointsSidebarTabsButton::getPoints() const
{
    return account != nullptr ? account->getPointsBalance() : 0;
}

juce::String AccountPointsSidebarTabsButton::getTooltip()
{
    const auto freeSamples = account != nullptr ? account->getRemainingFreeDownloads() : 0;
    return "Click to open your account window. As well as your points you have " +
           juce::String (freeSamples) + " free samples remaining today.";
}

void AccountPointsSidebarTabsButton::paint (juce::Graphics& g)
{
    Appearance appearance;
    appearance.width = getWidth();
    appearance.height = getHeight();
    appearance.points = getPoints();
    appearance.lowPointsThreshold = lowPointsThreshold;
    appearance.widestTabLabelWidth = tabs.getMaxLabelWidth();
    appearance.isMouseOver = isMouseOver();
    draw (g, appearance);
}

void AccountPointsSidebarTabsButton::mouseDown (const juce::MouseEvent& event)
{
    // Acts on the press, not the release. Passing false runs the command before this method
    // returns instead of posting it.
    if (event.mods.isLeftButtonDown() && commandManager != nullptr)
        commandManager->invokeDirectly (accountCommandID, false);
}
