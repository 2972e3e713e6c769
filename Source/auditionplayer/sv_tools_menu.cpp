/*
 * Draws the current tool's icon and runs the modal panel in which another tool is picked. The
 * panel's buttons are bound to application commands, and their toggle states are the one record of
 * the current tool, read by the panel and the toolbar alike. A press goes through togglePanel(),
 * which gives the panel a parent, either a browser ancestor or a temporary window, and then calls
 * show(). Closing by a tool choice, an outside click or destruction ends in hide(). Command
 * callbacks only request an asynchronous update, which repaints both components.
 */
#include "sv_tools_menu.h"

#include "sv_zoom_toolbar.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>
#include <ui/sv_icon_glyphs.h>

namespace
{
constexpr int toolsPanelTimerMs = 100;

juce::Font toolsPanelHeadingFont()
{
    return juce::Font ("Montserrat", 20.0f, juce::Font::plain);
}
} // namespace

//==============================================================================
const std::vector<AuditionToolsMenu::Tool>& AuditionToolsMenu::getTools()
{
    // The order here is the button order, and the number of entries sets the button width. An
    // eighth tool would narrow the buttons from 68 to 59 pixels at the panel's normal size.
    static const std::vector<Tool> tools{
        {90102, "pointer_tool", "Pointer",
         "Multi-function tool that allows you to drag, edit and split regions.  Double-click on a region to mute "
         "it.  Hold alt to split a region."},
        {90101, "scissors_tool", "Split",
         "Split the region into two parts.  Or hold alt while using the pointer tool."},
        {90103, "slip_tool", "Slip", "Move the audio inside the region"},
        {90104, "mute_tool", "Mute", "Mute the region"},
        {90106, "reverse", "Reverse", "Reverse the region"},
        {90107, "pitch", "Pitch", "Change the pitch of the region"},
        {90108, "edit", "Draw", "Insert new regions"},
    };

    return tools;
}

//==============================================================================
AuditionToolsMenu::Menu::ToolButton::ToolButton (Menu& owningPanel, const Tool& tool)
    : juce::Button ({}), nameText (tool.buttonName), helpText (tool.helpText), panel (owningPanel),
      commandID (tool.commandID), iconId (SvCustomIcons::getIconIdForName (tool.iconName))
{
}

juce::String AuditionToolsMenu::Menu::ToolButton::makeShortcutText (const juce::Array<juce::KeyPress>& keys)
{
    juce::String text;

    for (const auto& key : keys)
    {
        // Each key gets its own prefix: descriptions "x" and "F2" give "shortcut: 'x' or F2",
        // while "x" and "y" give "shortcut: 'x' or shortcut: 'y'".
        if (text.isNotEmpty())
            text << " or ";

        const auto description = key.getTextDescription();

        if (description.length() == 1 && description[0] < 128)
            text << "shortcut: '" << description << "'";
        else
            text << description;
    }

    return text;
}

juce::String AuditionToolsMenu::Menu::ToolButton::getShortcutText() const
{
    auto* manager = panel.getOwner().getCommandManager();

    if (manager == nullptr || manager->getKeyMappings() == nullptr)
        return {};

    return makeShortcutText (manager->getKeyMappings()->getKeyPressesAssignedToCommand (commandID));
}

void AuditionToolsMenu::Menu::ToolButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto current = getToggleState();
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (current ? SvColours::dialogButtonActionBg
                         : SvColours::dialogBg.contrasting (highlighted ? 0.1f : 0.05f));
    g.fillRoundedRectangle (bounds, 3.0f);

    const auto textColour = current ? SvColours::dialogButtonActionFg : SvColours::dialogTextBody;
    g.setColour (textColour);
    g.setFont (juce::Font());
    g.drawText (nameText,
                juce::Rectangle<int> (5, 5, juce::jmax (0, getWidth() - 10), juce::jmax (0, getHeight() - 10)),
                juce::Justification::centredBottom, true);

    // On a button of 68 by 60 the square starts at (23, 9), so the icon is centred across and sits
    // 10 pixels above the middle, clear of the name.
    const juce::Rectangle<float> iconSquare ((float)((getWidth() - 32) / 2 + 5), (float)((getHeight() - 32) / 2 - 5),
                                             22.0f, 22.0f);
    drawIconFontGlyphAtSize (g, iconId, iconSquare, textColour);
}

//==============================================================================
AuditionToolsMenu::Menu::Layout AuditionToolsMenu::Menu::computeLayout (int width, int height, int n)
{
    // Height is handed out in the order title, gap, shortcut, help, and the buttons get what is
    // left. At 540 by 200 with seven buttons, 160 usable pixels leave 70, of which 60 are button
    // height and 10 the gap above the help text. At height 100 the help shrinks to 10 and the
    // buttons to 0.
    Layout layout;
    const auto e = juce::jmax (0, width - 40);
    auto d = juce::jmax (0, height - 40);

    const auto t = juce::jmin (d, 20);
    d -= t;
    layout.title = {20, 20, e, t};

    const auto a = juce::jmin (d, 10);
    d -= a;
    const auto s = juce::jmin (d, 20);
    d -= s;
    const auto y0 = 20 + t + a;
    layout.shortcut = {20, y0 + d, e, s};

    const auto h = juce::jmin (d, 40);
    d -= h;
    layout.help = {20, y0 + d, e, h};

    const auto buttonHeight = d - juce::jmin (d, 10);
    // The n - 1 gaps of 4 pixels are taken off before dividing: (500 - 28 + 4) / 7 = 68, and 7 *
    // 68 + 6 * 4 fills the 500 exactly. Otherwise the rounding remainder stays free at the right.
    const auto nominal = n > 0 ? (e - 4 * n + 4) / n : 0;
    auto remaining = e;
    auto x = 20;

    for (int i = 0; i < n; ++i)
    {
        // In a very narrow panel nominal can be negative; the limits keep widths at 0 or more and
        // inside the remaining space.
        const auto w = juce::jlimit (0, juce::jmax (0, remaining), nominal);
        layout.buttons.push_back ({x, y0, w, buttonHeight});
        x += w;
        remaining -= w;

        const auto gap = juce::jlimit (0, juce::jmax (0, remaining), 4);
        x += gap;
        remaining -= gap;
    }

    return layout;
}

AuditionToolsMenu::Menu::Menu (AuditionToolsMenu& owningToolbar) : owner (owningToolbar)
{
    setName ("Tools");

    // This runs while the toolbar is still being constructed, so its commandManager must stay
    // declared before its panel. Without a manager the buttons exist but trigger no command.
    for (const auto& tool : getTools())
    {
        auto button = std::make_unique<ToolButton> (*this, tool);

        if (auto* manager = owner.getCommandManager())
            button->setCommandToTrigger (manager, tool.commandID, false);

        // Runs after the button has invoked its command.
        button->onClick = [this] { hide(); };
        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }
}

AuditionToolsMenu::Menu::~Menu()
{
    stopTimer();
    cancelPendingUpdate();
}

void AuditionToolsMenu::Menu::show()
{
    setVisible (true);
    // The panel needs its parent and position before this point, since entering the modal state
    // also asks for the keyboard focus.
    enterModalState (true);
    startTimer (toolsPanelTimerMs);
}

void AuditionToolsMenu::Menu::hide()
{
    // Also called when the panel is not open, for example from the toolbar's destructor, so the
    // modal state is left only if it is held.
    if (isCurrentlyModal (false))
        exitModalState (0);

    setVisible (false);
    stopTimer();
    // Destroying the window detaches the panel but does not delete it, as the panel is a member of
    // the toolbar. A panel inside the browser stays there as a hidden child.
    owner.panelWindow.reset();
    owner.repaint();
}

AuditionToolsMenu::Menu::ToolButton* AuditionToolsMenu::Menu::findHoveredButton() const
{
    for (const auto& button : buttons)
        if (button->isMouseOver (true))
            return button.get();

    return nullptr;
}

std::pair<juce::String, juce::String> AuditionToolsMenu::Menu::getHoverTexts() const
{
    juce::String help, shortcut;

    if (auto* button = findHoveredButton())
    {
        help = button->getHelpText();
        shortcut = button->getShortcutText();
    }

    if (help.isEmpty())
        help = "Select a new tool";

    return {help, shortcut};
}

void AuditionToolsMenu::Menu::paint (juce::Graphics& g)
{
    const auto outline = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (SvColours::dialogBg);
    g.fillRoundedRectangle (outline, 14.0f);
    g.setColour (SvColours::dialogBorder);
    g.drawRoundedRectangle (outline, 14.0f, 1.0f);

    g.setColour (SvColours::dialogTextHeading);
    g.setFont (toolsPanelHeadingFont());
    g.drawText ("Tools", titleArea, juce::Justification::centredLeft, true);

    const auto [help, shortcut] = getHoverTexts();
    g.setFont (18.0f);
    g.setColour (SvColours::dialogTextBody);
    g.drawFittedText (help, helpArea, juce::Justification::topLeft, 4, 1.0f);
    g.setColour (SvColours::dialogTextBody.withMultipliedAlpha (0.5f));
    g.drawFittedText (shortcut, shortcutArea, juce::Justification::topLeft, 4, 1.0f);
}

void AuditionToolsMenu::Menu::resized()
{
    const auto layout = computeLayout (getWidth(), getHeight(), (int)buttons.size());
    titleArea = layout.title;
    helpArea = layout.help;
    shortcutArea = layout.shortcut;

    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (layout.buttons[i]);
}

void AuditionToolsMenu::Menu::inputAttemptWhenModal()
{
    // Closing is put off until the mouse event is over. If the modal state ended here, JUCE would
    // go on to deliver the press, and a press on the toolbar would open the panel again.
    triggerAsyncUpdate();
}

void AuditionToolsMenu::Menu::timerCallback()
{
    // The hover texts are looked up in paint(), so this regular repaint is what makes them follow
    // the mouse from button to button.
    if (isVisible())
        repaint();
}

void AuditionToolsMenu::Menu::handleAsyncUpdate()
{
    hide();
}

//==============================================================================
AuditionToolsMenu::MenuWindow::MenuWindow() : juce::TopLevelWindow ("Tools", true)
{
    // paint() covers the whole window, as an opaque component must; the black shows around the
    // panel's rounded corners.
    setOpaque (true);
}

void AuditionToolsMenu::MenuWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

//==============================================================================
AuditionToolsMenu::AuditionToolsMenu (juce::ApplicationCommandManager* manager) : commandManager (manager)
{
    addAndMakeVisible (title);
    // The panel has no parent until it is opened.
    panel.setVisible (false);

    if (commandManager != nullptr)
        commandManager->addListener (this);
}

AuditionToolsMenu::~AuditionToolsMenu()
{
    cancelPendingUpdate();

    if (commandManager != nullptr)
        commandManager->removeListener (this);

    // Ends the modal state and destroys the window while the panel and the toolbar still exist.
    panel.hide();
}

bool AuditionToolsMenu::isPanelShowing() const
{
    return panel.isVisible() && panel.getParentComponent() != nullptr;
}

AuditionToolsMenu::Menu::ToolButton* AuditionToolsMenu::findCurrentToolButton() const
{
    for (const auto& button : panel.getButtons())
        if (button->getToggleState())
            return button.get();

    return nullptr;
}

void AuditionToolsMenu::togglePanel()
{
    if (isPanelShowing())
    {
        panel.hide();
        return;
    }

    juce::Component* host = getParentComponent();

    while (host != nullptr && host->getName() != panelHostName)
        host = host->getParentComponent();

    if (host != nullptr)
    {
        host->addChildComponent (panel);
        // The rectangle is relative to the toolbar: the panel is centred on its left edge and
        // overlaps its top 20 pixels. For a toolbar at (400, 300) in the host, the panel covers x
        // 130 to 670 and y 120 to 320.
        panel.setBounds (host->getLocalArea (this, juce::Rectangle<int> (-270, -180, panelWidth, panelHeight)));
        panel.toFront (false);
        repaint();
    }
    else
    {
        panel.setSize (panelWidth, panelHeight);
        auto window = std::make_unique<MenuWindow>();
        window->addAndMakeVisible (panel);
        panel.setTopLeftPosition (0, 0);
        window->setSize (panelWidth, panelHeight);
        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window->setTopLeftPosition (getScreenPosition());

        // A toolbar near the screen's edge (the overflow window sits at the bottom, beside the
        // more button) would put much of the panel off the screen.
        if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
            window->setBounds (window->getBounds().constrainedWithin (display->userArea));

        window->setVisible (true);
        window->toFront (false);
        window->setAlwaysOnTop (true);
        panelWindow = std::move (window);
    }

    panel.show();
}

void AuditionToolsMenu::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::editorToolbarBorders);

    // The highlight is dropped while the panel shows, so opening and closing both repaint the
    // toolbar.
    const auto lit = isToolbarComponentLit (*this) && !isPanelShowing();
    g.setColour (SvColours::editorToolbarBg.contrasting (lit ? 0.2f : 0.0f));
    g.fillRect (iconArea);

    if (auto* current = findCurrentToolButton())
    {
        auto square = juce::Rectangle<float> (20.0f, 20.0f).withCentre (iconArea.toFloat().getCentre());

        if (lit)
            square = square.expanded (1.0f);

        drawIconFontGlyphAtSize (g, current->getIconId(), square, SvColours::editorToolbarFg);
    }
}

void AuditionToolsMenu::resized()
{
    // The spare column at the right and the row between title and icon let the border colour from
    // paint() show as lines. At 60 by 60 the title is 59 by 29 and the icon area starts at y 30.
    const auto w = juce::jmax (0, getWidth() - 1);
    const auto h = getHeight();
    title.setBounds (0, 0, w, juce::jmax (0, h / 2 - 1));
    iconArea = {0, h / 2, w, h - h / 2};
}

void AuditionToolsMenu::mouseDown (const juce::MouseEvent&)
{
    togglePanel();
}

void AuditionToolsMenu::applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    // The flag is only ever set here, so another command arriving before the update cannot cancel
    // a pending tool refresh. Several commands in a row share one update.
    for (const auto& tool : getTools())
        if (tool.commandID == info.commandID)
            toolCommandInvoked = true;

    triggerAsyncUpdate();
}

void AuditionToolsMenu::handleAsyncUpdate()
{
    // The tools' ticks live in the commands' infos: ask the buttons to read them again.
    if (std::exchange (toolCommandInvoked, false) && commandManager != nullptr)
        commandManager->commandStatusChanged();

    repaint();
    panel.repaint();
}
