#pragma once

#include <audition/sv_remote_player_interfaces.h>
#include <foundation/sv_message_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/**
    The status bar's "Connect to DAW" button: shows, and on a click changes, the link between the
    application and a DAW plug-in instance through the audition player's remote preview player.

    States and texts: disconnected ("Connect to DAW"), connected ("Connected to " and the host's
    name in upper case), host off (the host's name and " off": connected, but the plug-in cannot
    play now) and failed ("Failed to connect", for 2 seconds after a click found no plug-in).

    A click while connected disconnects and switches the editor back to the local player. A click
    while disconnected wakes the instance watcher; when its scan has finished, the button connects
    to the one instance it found, offers a menu when there are several, or asks the user to load
    the plug-in. One second after construction it starts such a scan by itself, without the menu
    or the question, so a single running plug-in is linked without a click.

    The host description comes from the plug-in, a separate program: it is cut to
    maxHostDescriptionLength characters and stripped of control characters before it is shown or
    logged (sanitiseHostDescription()).

    The watcher's callback comes on its scanning thread and only starts the connection to a single
    instance and triggers the asynchronous update; everything else runs on the message thread.
    The services must outlive the button.
*/
class SvStatusBarConnectButton : public juce::Button,
                                 public juce::MultiTimer,
                                 public RemotePreviewPlayerManagerInterface::Listener,
                                 public juce::AsyncUpdater
{
public:
    /** Copies the services, registers for bus message 44, shows "Connect to DAW", sizes itself,
        starts the one-second timer and listens to the instance watcher. Message thread.
    */
    explicit SvStatusBarConnectButton (const RemotePlayerServices& services);

    /** Stops listening to the watcher before anything else goes. Message thread. */
    ~SvStatusBarConnectButton() override;

    //==============================================================================
    /**
        While connected: disconnects, shows "Connect to DAW" and switches the editor back to the
        local player. Otherwise wakes the watcher for a scan whose outcome updateState() handles;
        userRequested says whether that outcome may show the menu or the failure question.
        Message thread.
    */
    void toggleConnection (bool userRequested);

    /** Brings the text and colours up to date with the player, and ends a scan the user asked for
        (menu, or failure question). Runs on bus message 44 and after each scan. Message thread.
    */
    void updateState();

    //==============================================================================
    /** True while the connected colours show. */
    bool isShowingConnected() const noexcept { return connected; }

    /** The host name shown last, upper case ("DAW" for a host that calls itself unknown). */
    const juce::String& getHostName() const noexcept { return hostName; }

    /** The text the plug-in sent, made safe to show and log: control characters (line ends and
        escape sequences included), line separators and direction overrides removed, then cut to
        maxHostDescriptionLength characters.
    */
    static juce::String sanitiseHostDescription (const juce::String& description);

    /** The name shown for a host description: sanitised, upper case, and "DAW" for "unknown" in
        any letter case.
    */
    static juce::String getDisplayHostName (const juce::String& description);

    /** The address the failure question's "GET HELP" opens: the application option
        support_plugin_setup_url when it holds one, else defaultHelpAddress.
    */
    static juce::String getHelpAddress();

    //==============================================================================
    static constexpr const char* componentId = "status_bar_connect_button";
    static constexpr const char* disconnectedText = "Connect to DAW";
    static constexpr const char* connectedPrefix = "Connected to ";
    static constexpr const char* hostOffSuffix = " off";
    static constexpr const char* failedText = "Failed to connect";
    static constexpr const char* unknownHost = "unknown";
    static constexpr const char* unknownHostName = "DAW";

    static constexpr const char* failureTitle = "Could not connect: do you have the plugin loaded?";
    static constexpr const char* failureMessage =
        "Sonivault can play audio through your music software in time and in key with your track.\n\n"
        "Find the Sonivault plugin in your DAW and insert it on an instrument track";
    static constexpr const char* okButtonText = "OK";
    static constexpr const char* helpButtonText = "GET HELP";
    static constexpr int failureQuestionWidth = 500;

    /** The installation's help article on finding the plug-in, when the option names none. On
        the reserved ".invalid" domain until the maker's address is filled in.
    */
    static constexpr const char* defaultHelpAddress =
        "https://support.quillhaven.invalid/articles/find-the-sonivault-plugin-in-your-daw";

    /** Timer 1 starts the first scan; timer 0 ends the "Failed to connect" text. */
    static constexpr int firstScanTimerId = 1, failedTextTimerId = 0;
    static constexpr int firstScanDelayMs = 1000, failedTextMs = 2000;

    /** The longest host description shown or logged, in characters. */
    static constexpr int maxHostDescriptionLength = 64;

    /** The bolt glyph of the icon font. */
    static constexpr juce::juce_wchar glyph = 0xf0e7;

    //==============================================================================
    /** Asks to connect or disconnect (toggleConnection (true)). */
    void clicked() override;

    /** Timer 1: the first scan (once), unless a link was made meanwhile. Timer 0: back to
        "Connect to DAW" after a failure, or to the link's state if one was made meanwhile.
    */
    void timerCallback (int timerId) override;

    /** updateState(), after a scan. */
    void handleAsyncUpdate() override;

    /** Keeps the width that fits the text at the new height: the strip gives the button its
        height only when it places it, after the button sized itself.
    */
    void resized() override;

    /** The watcher's scan has finished: connects to the one instance if there is exactly one and
        the player is not connected yet, then triggers the asynchronous update. Scanning thread.
    */
    void pluginListChanged() override;

protected:
    /**
        Shows the menu of instances at the button and calls onChosen with the chosen item's id
        (1 for the first instance) or 0 when the menu was dismissed, on the message thread after
        this returns. Tests override it to choose an item without a real menu.
    */
    virtual void showInstanceMenu (juce::PopupMenu menu, std::function<void (int)> onChosen);

    /** @internal */
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    //==============================================================================
    juce::String hostName;
    bool connected = false;
    bool userRequestedConnect = false;
    juce::Font font;
    RemotePlayerServices services;
    SimpleHandlerNoContent<RemotePreviewPlayerInterface::ConnectionChangedMessage> busHandler;

    void showDisconnected();
    void showConnectionFailure();
    void showText (const juce::String& newText, bool showConnectedColours);
    void offerInstances (const std::vector<RemotePluginInstance>& instances);
    void updateSize();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvStatusBarConnectButton)
};

//==============================================================================
/**
    The status bar's "Send Feedback" button: a click runs the browser's command "Send us some
    feedback" (feedbackCommandId) through the command manager, asynchronously, so the command
    runs after the click has finished. The command manager must outlive the button.
*/
class SvStatusBarSendFeedbackButton : public juce::Button
{
public:
    /** Sizes the button to its text. Message thread. */
    explicit SvStatusBarSendFeedbackButton (juce::ApplicationCommandManager& commandManager);

    ~SvStatusBarSendFeedbackButton() override;

    static constexpr int feedbackCommandId = 7027;
    static constexpr const char* buttonText = "Send Feedback";

    /** The envelope glyph of the icon font. */
    static constexpr juce::juce_wchar glyph = 0xf0e0;

    //==============================================================================
    /** Invokes feedbackCommandId asynchronously. */
    void clicked() override;

    /** Keeps the width that fits the text at the new height. */
    void resized() override;

protected:
    /** @internal */
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    juce::Font font;
    juce::ApplicationCommandManager& commandManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvStatusBarSendFeedbackButton)
};

//==============================================================================
/**
    The status bar's "Loop Editor" button: shows whether the loop editor (the audition player) is
    shown, and a click shows or hides it, through the browser's command "Enable audition"
    (showEditorCommandId), which the View menu offers as "Loop editor".

    Its look follows the command as the command's owner keeps it: the "on" colours while the
    command is ticked, the "off" colours while it is not, and dimmed, ignoring clicks, while the
    command is disabled or has no target (a page without room for the player). The owner may
    change the command by any path (the menu, its key, a page that hides the player): the button
    hears of every change from the command manager (a command was invoked, the command list or
    a command's state changed) and repaints.

    The command manager must outlive the button. Message thread only.
*/
class SvStatusBarShowEditorButton : public juce::Button, private juce::ApplicationCommandManagerListener
{
public:
    /** Sizes the button to its text and starts listening to the command manager. */
    explicit SvStatusBarShowEditorButton (juce::ApplicationCommandManager& commandManager);

    /** Stops listening to the command manager. */
    ~SvStatusBarShowEditorButton() override;

    static constexpr int showEditorCommandId = 5404;
    static constexpr const char* buttonText = "Loop Editor";
    static constexpr const char* componentId = "status_bar_show_editor_button";

    /** The sliders glyph of the icon font. */
    static constexpr juce::juce_wchar glyph = 0xf1de;

    //==============================================================================
    /** Whether the command is ticked now: the loop editor is shown. */
    bool isShowingEditor() const;

    /** Whether the command can run now; the button is enabled exactly then. */
    bool isCommandActive() const;

    /** Invokes showEditorCommandId asynchronously, so the command runs after the click. */
    void clicked() override;

    /** Keeps the width that fits the text at the new height. */
    void resized() override;

protected:
    /** @internal */
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    juce::Font font;
    juce::ApplicationCommandManager& commandManager;

    /** The command's current info, from its target; flags 0 and no short name without one. */
    juce::ApplicationCommandInfo getCommandState() const;

    /** Takes the command's enabled state and repaints. */
    void refresh();

    void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo&) override;
    void applicationCommandListChanged() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvStatusBarShowEditorButton)
};

//==============================================================================
/**
    A button of the audition transport bar that draws one glyph of the icon font on a rounded
    panel.

    The glyph is drawn in editorTransportButtonoffFg while the button is toggled on and in
    editorTransportButtononFg while it is off: the names are crossed on purpose, as the colour
    schemes are written for it. The panel is editorTransportButtonoffBg, lighter or darker while
    the mouse is over it.
*/
class TransportButton : public juce::Button
{
public:
    /** @param glyphCodePoint  a code point of the icon font */
    TransportButton (const juce::String& name, int glyphCodePoint);

    ~TransportButton() override;

    /** Stores the flag and repaints when it changed. */
    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }

    int getGlyph() const noexcept { return glyph; }

    /** The play triangle, drawn 2 pixels to the right so that it looks centred. */
    static constexpr int playGlyph = 0xf04b;

    /** Where the glyph is drawn for a button of this size, pressed or not. */
    static juce::Rectangle<float> getGlyphArea (int width, int height, int glyph, bool isButtonDown);

protected:
    /** @internal */
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    const int glyph;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportButton)
};

//==============================================================================
/** The transport bar's loop switch: round, so only points inside its 25-pixel circle hit it. */
class LoopButton : public TransportButton
{
public:
    explicit LoopButton (const juce::String& name = "Loop");

    ~LoopButton() override;

    /** The circling arrows ("repeat") of the embedded icon face. The face has nothing at
        U+F363, where larger icon sets keep their loop arrows, so that code point would draw an
        empty button.
    */
    static constexpr int loopGlyph = 0xf01e;
    static constexpr const char* tooltipText =
        "Play in a loop.  Disable this if you only want to hear each sound once when it is selected.";

    /** The radius, in whole pixels, within which a point counts as inside. */
    static constexpr int hitRadius = 25;

    /** True when the point's distance from the centre (integer halves of the size), truncated
        to whole pixels, is below hitRadius.
    */
    bool hitTest (int x, int y) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopButton)
};
