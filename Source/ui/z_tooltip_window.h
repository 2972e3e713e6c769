#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_map>

//==============================================================================
/**
    The application's tooltip window, in place of juce::TooltipWindow.

    It follows JUCE's timing: the timer looks at the mouse every 123 ms; a tip appears once the
    mouse has rested on a component with a tooltip for more than 700 ms; while a tip is showing,
    and for 500 ms after one was hidden, a different tip replaces it at once. A click, a wheel
    move, a move of more than 12 pixels between two ticks or a change of component starts the
    wait again, and a click or wheel move hides a visible tip.

    Unlike JUCE's window it shows nothing while another program is in front, and nothing at all
    while the application option disable_tooltips is on.

    Everything it asks of the desktop, the mouse and the clock goes through an Environment, so
    that the timing can be driven step by step.

    Message thread only.
*/
class ZTooltipWindow : public juce::Component, public juce::Timer
{
public:
    //==============================================================================
    /** What the window reads of the world at each tick. */
    class Environment
    {
    public:
        virtual ~Environment() = default;

        /** True when the main mouse source can hover (a mouse rather than a touch screen). */
        virtual bool canHover() = 0;

        /** The component under the main mouse source; null for a touch source. */
        virtual juce::Component* getComponentUnderMouse() = 0;

        /** The main mouse source's position on the screen. */
        virtual juce::Point<float> getMouseScreenPosition() = 0;

        /** True while any mouse button is held down. */
        virtual bool isAnyMouseButtonDown() = 0;

        /** The desktop's count of mouse clicks so far. */
        virtual int getMouseClickCounter() = 0;

        /** The desktop's count of mouse wheel moves so far. */
        virtual int getMouseWheelMoveCounter() = 0;

        /** Milliseconds of an unsigned counter that may wrap (juce::Time's approximate one). */
        virtual juce::uint32 getMillisecondCounter() = 0;

        /** True when this process owns the window in front. Some X servers without a window
            manager never report focus, which is why tests answer this themselves.
        */
        virtual bool isForegroundProcess() = 0;
    };

    /** The environment of the real desktop: JUCE's main mouse source and counters, its
        approximate millisecond counter and juce::Process::isForegroundProcess().
    */
    static std::unique_ptr<Environment> createDesktopEnvironment();

    //==============================================================================
    /** Makes a window named "tooltip", always on top and opaque, and starts the timer when the
        mouse can hover.

        @param parentToShowIn   shows the tips inside this component; without one each tip is a
                                window of its own on the desktop
        @param environment      null takes createDesktopEnvironment()
    */
    explicit ZTooltipWindow (juce::Component* parentToShowIn = nullptr,
                             std::unique_ptr<Environment> environment = nullptr);

    ~ZTooltipWindow() override;

    //==============================================================================
    /** The tip for a component: empty without a component, while another program is in front
        or a mouse button is down; else the component's own tooltip when it is a
        juce::TooltipClient not blocked by a modal component, else empty.
    */
    virtual juce::String getTipFor (juce::Component* component);

    /** Shows the text at a screen position, or only hides the window while the option
        disable_tooltips is on. The look and feel places the tip (getTooltipBounds).
    */
    void displayTip (juce::Point<int> screenPosition, const juce::String& text);

    /** Empties the text and hides the window (taking it off the desktop). */
    void hideTip();

    /** The text of the visible tip; empty when none is showing. */
    const juce::String& getTipShowing() const noexcept { return tipShowing; }

    /** The timer's period. */
    static constexpr int tickIntervalMs = 123;

    /** How long the mouse has to rest before a tip appears. */
    static constexpr int millisecondsBeforeTipAppears = 700;

    /** After a tip was hidden, a new one shows without the wait for this long. */
    static constexpr int reshowWithoutDelayMs = 500;

    /** A mouse further than this from its last position moved quickly. */
    static constexpr float fastMoveDistance = 12.0f;

    //==============================================================================
    /** One look at the mouse; the timer calls it every tickIntervalMs. */
    void timerCallback() override;

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** Hides the tip. */
    void mouseEnter (const juce::MouseEvent& e) override;

protected:
    Environment& getEnvironment() const noexcept { return *environment; }

private:
    //==============================================================================
    std::unique_ptr<Environment> environment;
    juce::Component::SafePointer<juce::Component> lastComponentUnderMouse;
    juce::Point<float> lastMousePos;
    juce::String tipShowing, lastTipUnderMouse;
    int mouseClicks = 0, mouseWheelMoves = 0;
    juce::uint32 lastCompChangeTime = 0, lastHideTime = 0;
    bool reentrant = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTooltipWindow)
};

//==============================================================================
/**
    A tooltip window that also takes tips from a file, so that texts can be edited without
    building the program.

    The file's root element (any tag) may carry debug="1"; each child element (any tag) gives
    one tip with the attributes "componentid" and "text". A component with a component ID, or
    inside one with an ID, shows the file's text for the nearest such ID; without a text in the
    file it shows its own tooltip. With debug on every tip begins with "[id = " + the ID + "]",
    and the file is looked at again before every lookup, so edits show at the next tip;
    otherwise the file is read once, at construction.

    A file that exists but cannot be parsed is logged as an error, once for every change of its
    modification time.
*/
class ZTooltipWindowUsingXml : public ZTooltipWindow
{
public:
    /** Loads the file at once. A missing file gives no tips and no message. */
    explicit ZTooltipWindowUsingXml (const juce::File& tooltipsFile,
                                     juce::Component* parentToShowIn = nullptr,
                                     std::unique_ptr<Environment> environment = nullptr);

    /** The file's tip for the nearest component ID (prefixed by it when debug is on), else as
        ZTooltipWindow. Empty while another program is in front or a mouse button is down.
    */
    juce::String getTipFor (juce::Component* component) override;

    /** Reads the file again when its modification time differs from the last load's. */
    void loadFile();

    /** True when the last file that parsed asked for debug. */
    bool isDebugOn() const noexcept { return debug; }

private:
    bool debug = false;
    std::unordered_map<juce::String, juce::String> tips;
    juce::File file;
    juce::int64 lastModified = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTooltipWindowUsingXml)
};
