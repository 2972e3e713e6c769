#include "sv_status_bar_widgets.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>
#include <ui/sv_icon_glyphs.h>

#include <foundation/sv_notify.h>
#include <foundation/z_crash_submitter.h>
#include <network/sv_url.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <cmath>

namespace
{
juce::Font makeStatusBarButtonFont()
{
    return juce::Font (12.0f, juce::Font::bold);
}

/** The width that fits the text: the height (room for the glyph), the text and a margin. */
int statusBarButtonWidthFor (const juce::String& text, const juce::Font& font, int height)
{
    return height + (int)std::ceil (font.getStringWidthFloat (text)) + 15;
}

/** The look shared by both status-bar buttons: a rounded panel, the glyph at the left, the text. */
void paintStatusBarButton (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour background,
                           juce::Colour foreground, juce::juce_wchar glyph, const juce::String& text,
                           const juce::Font& font, bool isMouseOver)
{
    const int width = bounds.getWidth(), height = bounds.getHeight();

    g.setColour (isMouseOver ? background.contrasting (0.1f) : background);
    g.fillRoundedRectangle (bounds.toFloat(), 2.0f);

    const int s = juce::jmax (0, juce::jmin (height - 4, width - 10));
    g.setColour (foreground);
    drawIconGlyph (g, glyph,
                   juce::Rectangle<int> (6, 3, juce::jmax (0, s - 2), juce::jmax (0, height - 6)).toFloat(),
                   0);

    const int room = juce::jmax (0, width - 10 - s);
    const int indent = juce::jmin (room, 5);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<int> (s + 5 + indent, 2, room - indent, juce::jmax (0, height - 4)),
                juce::Justification::centredLeft, true);
}

/** True for the control characters (U+0000 to U+001F, U+007F to U+009F), the line and
    paragraph separators, and the direction overrides, which could make a name read backwards.
*/
bool isUnsafeInHostText (juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

juce::String withoutUnsafeCharacters (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (!isUnsafeInHostText (c))
            result += c;
    }

    return result;
}

/** Gives a text button of the strip the width that fits its text at its height. setSize() calls
    resized() again only when the width changes, so a call from resized() settles at once.
*/
void keepWidthForText (juce::Button& button, const juce::Font& font)
{
    const int wanted = statusBarButtonWidthFor (button.getButtonText(), font, button.getHeight());

    if (button.getWidth() != wanted)
        button.setSize (wanted, button.getHeight());
}
} // namespace

//==============================================================================
SvStatusBarConnectButton::SvStatusBarConnectButton (const RemotePlayerServices& servicesToUse)
    : juce::Button ({}), font (makeStatusBarButtonFont()), services (servicesToUse),
      busHandler (services.messageBus, [this] { updateState(); })
{
    JUCE_ASSERT_MESSAGE_THREAD
    showDisconnected();
    startTimer (firstScanTimerId, firstScanDelayMs);
    setComponentID (componentId);
    services.manager.addListener (this);
}

SvStatusBarConnectButton::~SvStatusBarConnectButton()
{
    // Once this returns the scanning thread can no longer reach this object.
    services.manager.removeListener (this);
    cancelPendingUpdate();
    stopTimer (firstScanTimerId);
    stopTimer (failedTextTimerId);
}

//==============================================================================
void SvStatusBarConnectButton::toggleConnection (bool userRequested)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (services.remotePlayer.isConnected())
    {
        services.remotePlayer.disconnect();
        showDisconnected();
        services.renderThread.setUseRemotePlayer (false, false);
    }
    else
    {
        // Stored before the wake-up, so that a scan finishing at once already sees it. The first
        // scan's own look must not take back a click whose answer has not come yet.
        userRequestedConnect = userRequestedConnect || userRequested;
        services.manager.wakeUp();
    }

    updateSize();
    repaint();
}

void SvStatusBarConnectButton::updateState()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto description = sanitiseHostDescription (services.remotePlayer.getHostDescription());
    const auto name = getDisplayHostName (description);

    // A player without a description (none connected yet, or just disconnected) names no host:
    // counting that as a new host would log a connection that never happened.
    if (name.isNotEmpty() && name != hostName)
    {
        hostName = name;
        logAnalyticsValue (__FILE__, __LINE__, "client_connected", description);
    }

    if (services.remotePlayer.isConnected())
    {
        if (services.remotePlayer.isReadyToPlay())
            showText (connectedPrefix + hostName, true);
        else
            showText (hostName + hostOffSuffix, false);
    }
    else if (userRequestedConnect)
    {
        const auto instances = services.manager.getPlugins();

        if (!instances.empty())
            offerInstances (instances);
        else
            showConnectionFailure();
    }
    else if (!isTimerRunning (failedTextTimerId))
    {
        // "Failed to connect" stays its two seconds, whatever else asks for a refresh meanwhile.
        showDisconnected();
    }

    userRequestedConnect = false;
}

//==============================================================================
juce::String SvStatusBarConnectButton::sanitiseHostDescription (const juce::String& description)
{
    // Cut first, so that a peer cannot make this walk an unbounded text twice; then cut again,
    // as removing characters never lengthens the text.
    return withoutUnsafeCharacters (description.substring (0, 4 * maxHostDescriptionLength))
        .substring (0, maxHostDescriptionLength);
}

juce::String SvStatusBarConnectButton::getDisplayHostName (const juce::String& description)
{
    const auto safe = sanitiseHostDescription (description);

    if (safe.equalsIgnoreCase (unknownHost))
        return unknownHostName;

    return safe.toUpperCase();
}

juce::String SvStatusBarConnectButton::getHelpAddress()
{
    if (auto* options = zel::getAppOptions())
    {
        const auto address = options->getValue (SettingsKeys::support_plugin_setup_url).toString().trim();

        if (address.isNotEmpty())
            return address;
    }

    return defaultHelpAddress;
}

//==============================================================================
void SvStatusBarConnectButton::clicked()
{
    toggleConnection (true);
}

void SvStatusBarConnectButton::timerCallback (int timerId)
{
    if (timerId == firstScanTimerId)
    {
        stopTimer (firstScanTimerId);

        // The first scan only looks for a plug-in. A link made in the meantime (a single instance
        // found by the watcher's own scan) must not be undone by it.
        if (services.remotePlayer.isConnected())
            updateState();
        else
            toggleConnection (false);
    }
    else if (timerId == failedTextTimerId)
    {
        stopTimer (failedTextTimerId);

        // A plug-in may have linked itself while the failure showed.
        if (services.remotePlayer.isConnected())
            updateState();
        else
            showDisconnected();
    }
}

void SvStatusBarConnectButton::handleAsyncUpdate()
{
    updateState();
}

void SvStatusBarConnectButton::resized()
{
    updateSize();
}

void SvStatusBarConnectButton::pluginListChanged()
{
    const auto instances = services.manager.getPlugins();

    // Connecting again to a linked instance would drop the link that is playing.
    if (instances.size() == 1 && !services.remotePlayer.isConnected())
        services.remotePlayer.connectToPlugin (instances.front());

    triggerAsyncUpdate();
}

//==============================================================================
void SvStatusBarConnectButton::showInstanceMenu (juce::PopupMenu menu, std::function<void (int)> onChosen)
{
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), std::move (onChosen));
}

void SvStatusBarConnectButton::offerInstances (const std::vector<RemotePluginInstance>& instances)
{
    juce::PopupMenu menu;

    // Port files are written by the plug-ins, so their texts get the same care as descriptions.
    for (size_t i = 0; i < instances.size(); ++i)
        menu.addItem ((int)i + 1, sanitiseHostDescription (instances[i].name) + " / " +
                                      sanitiseHostDescription (instances[i].host));

    showInstanceMenu (
        std::move (menu),
        [safeThis = juce::Component::SafePointer<SvStatusBarConnectButton> (this), instances] (int chosen)
        {
            if (safeThis == nullptr || chosen < 1 || chosen > (int)instances.size())
                return;

            safeThis->services.remotePlayer.connectToPlugin (instances[(size_t)chosen - 1]);
        });
}

void SvStatusBarConnectButton::showConnectionFailure()
{
    SvNotify::getInstance()->askWithButtons (
        0, failureTitle, failureMessage, okButtonText, helpButtonText, {}, failureQuestionWidth,
        [] (SvNotify::ButtonResult result)
        {
            if (result == SvNotify::secondButton)
                SvURL (getHelpAddress()).launchInDefaultBrowser();
        },
        0);

    showText (failedText, false);
    startTimer (failedTextTimerId, failedTextMs);
}

void SvStatusBarConnectButton::showDisconnected()
{
    showText (disconnectedText, false);
}

void SvStatusBarConnectButton::showText (const juce::String& newText, bool showConnectedColours)
{
    setButtonText (newText);
    connected = showConnectedColours;
    updateSize();
    repaint();
}

void SvStatusBarConnectButton::updateSize()
{
    keepWidthForText (*this, font);
}

void SvStatusBarConnectButton::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    if (connected)
        paintStatusBarButton (g, getLocalBounds(), SvColours::statusBarConnectButtonOnBg,
                              SvColours::statusBarConnectButtonOnFg, glyph, getButtonText(), font,
                              isMouseOver);
    else
        paintStatusBarButton (g, getLocalBounds(), SvColours::accent, SvColours::statusBarConnectButtonOffFg,
                              glyph, getButtonText(), font, isMouseOver);
}

//==============================================================================
SvStatusBarSendFeedbackButton::SvStatusBarSendFeedbackButton (juce::ApplicationCommandManager& manager)
    : juce::Button ({}), font (makeStatusBarButtonFont()), commandManager (manager)
{
    setButtonText (buttonText);
    setSize (statusBarButtonWidthFor (buttonText, font, 0), 0);
}

SvStatusBarSendFeedbackButton::~SvStatusBarSendFeedbackButton() = default;

void SvStatusBarSendFeedbackButton::clicked()
{
    commandManager.invokeDirectly (feedbackCommandId, true);
}

void SvStatusBarSendFeedbackButton::resized()
{
    keepWidthForText (*this, font);
}

void SvStatusBarSendFeedbackButton::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    paintStatusBarButton (g, getLocalBounds(), SvColours::statusBarSendFeedbackButtonBg,
                          SvColours::statusBarSendFeedbackButtonFg, glyph, getButtonText(), font,
                          isMouseOver);
}

//==============================================================================
SvStatusBarShowEditorButton::SvStatusBarShowEditorButton (juce::ApplicationCommandManager& manager)
    : juce::Button ({}), font (makeStatusBarButtonFont()), commandManager (manager)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setButtonText (buttonText);
    setComponentID (componentId);
    setSize (statusBarButtonWidthFor (buttonText, font, 0), 0);
    commandManager.addListener (this);
    setEnabled (isCommandActive());
}

SvStatusBarShowEditorButton::~SvStatusBarShowEditorButton()
{
    commandManager.removeListener (this);
}

juce::ApplicationCommandInfo SvStatusBarShowEditorButton::getCommandState() const
{
    // The target's own info holds the current flags; the manager's copy keeps those of the
    // command's registration.
    juce::ApplicationCommandInfo info (showEditorCommandId);

    if (commandManager.getTargetForCommand (showEditorCommandId, info) == nullptr)
        info.flags = juce::ApplicationCommandInfo::isDisabled;

    return info;
}

bool SvStatusBarShowEditorButton::isShowingEditor() const
{
    return (getCommandState().flags & juce::ApplicationCommandInfo::isTicked) != 0;
}

bool SvStatusBarShowEditorButton::isCommandActive() const
{
    return (getCommandState().flags & juce::ApplicationCommandInfo::isDisabled) == 0;
}

void SvStatusBarShowEditorButton::clicked()
{
    if (isCommandActive())
        commandManager.invokeDirectly (showEditorCommandId, true);
}

void SvStatusBarShowEditorButton::resized()
{
    keepWidthForText (*this, font);
}

void SvStatusBarShowEditorButton::refresh()
{
    setEnabled (isCommandActive());
    repaint();
}

void SvStatusBarShowEditorButton::applicationCommandInvoked (
    const juce::ApplicationCommandTarget::InvocationInfo&)
{
    refresh();
}

void SvStatusBarShowEditorButton::applicationCommandListChanged()
{
    refresh();
}

void SvStatusBarShowEditorButton::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    const auto on = isShowingEditor();
    const auto background = on ? SvColours::statusBarButtonOnBg : SvColours::statusBarButtonOffBg;
    const auto foreground = on ? SvColours::statusBarButtonOnFg : SvColours::statusBarButtonOffFg;

    // A command that cannot run now (the page has no room for the player) shows faded.
    if (!isEnabled())
        g.beginTransparencyLayer (0.5f);

    paintStatusBarButton (g, getLocalBounds(), background, foreground, glyph, getButtonText(), font,
                          isMouseOver && isEnabled());

    if (!isEnabled())
        g.endTransparencyLayer();
}

//==============================================================================
TransportButton::TransportButton (const juce::String& name, int glyphCodePoint)
    : juce::Button (name), glyph (glyphCodePoint)
{
}

TransportButton::~TransportButton() = default;

void TransportButton::setActive (bool shouldBeActive)
{
    if (active == shouldBeActive)
        return;

    active = shouldBeActive;
    repaint();
}

juce::Rectangle<float> TransportButton::getGlyphArea (int width, int height, int glyphCodePoint,
                                                      bool isButtonDown)
{
    const int m = juce::jmin (width, height);
    const float p = 0.4f * (float)juce::jmax (m - 15, 0);
    const float side = juce::jmax ((float)m - 2.0f * p, 0.0f);
    const float x = (float)((width - m) / 2) + p + (glyphCodePoint == playGlyph ? 2.0f : 0.0f);
    const float y = (float)((height - m) / 2) + p;

    auto area = juce::Rectangle<float> (x, y, side, side);

    // At rest the glyph sits one pixel inside its square; held down it fills the square.
    if (isButtonDown)
        area = area.expanded (1.0f);

    return area.reduced (1.0f);
}

void TransportButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    auto fill = SvColours::editorTransportButtonoffBg;

    if (isMouseOver && !fill.isTransparent())
        fill = fill.contrasting (0.1f);

    g.setColour (fill);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);

    g.setColour (getToggleState() ? SvColours::editorTransportButtonoffFg
                                  : SvColours::editorTransportButtononFg);
    drawIconGlyphCached (g, (juce::juce_wchar)glyph,
                         getGlyphArea (getWidth(), getHeight(), glyph, isButtonDown));
}

//==============================================================================
LoopButton::LoopButton (const juce::String& name) : TransportButton (name, loopGlyph)
{
    setTooltip (tooltipText);
}

LoopButton::~LoopButton() = default;

bool LoopButton::hitTest (int x, int y)
{
    const auto dx = (double)(x - getWidth() / 2), dy = (double)(y - getHeight() / 2);
    return (int)std::sqrt (dx * dx + dy * dy) < hitRadius;
}
