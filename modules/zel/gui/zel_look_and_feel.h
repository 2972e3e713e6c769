#pragma once

#include <zel/gui/zel_icon_font_set.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zel
{

//==============================================================================
/**
    The helper framework's own look for JUCE's standard controls: dark backgrounds, silver text,
    glossy silver pill buttons, yellow and grey toggle boxes, a thin tick-marked track for
    horizontal sliders, a translucent black tooltip and gradient alert boxes with the framework's
    banner.

    Every instance shares the process's one IconFontSet and one juce::TooltipWindow: the first
    instance creates them and the last one deletes them. Create, use and delete instances on the
    message thread only (the tooltip window is a component).

    An instance still alive when JUCE shuts down is deleted by the shutdown sweep
    (juce::DeletedAtShutdown). The process-wide shared instance, held through
    juce::SharedResourcePointer<LookAndFeelZL>, is therefore held weakly (see the specialisation
    below), so that the sweep and its last holder never both delete it.
*/
class LookAndFeelZL : public juce::LookAndFeel_V3, public juce::DeletedAtShutdown
{
public:
    /** Takes the shared icon font set and tooltip window (creating them when this is the first
        look) and sets the look's colour table. */
    LookAndFeelZL();

    /** Releases the tooltip window, then the icon font set; each is deleted with its last holder. */
    ~LookAndFeelZL() override;

    /** The base font of the look: typeface "Segoe UI", style "Bold", height 12. */
    juce::Font getBaseFont() const;

    /**
        The base font of the process-wide shared look, rise pixels taller: the caller's own copy,
        not cached between calls. "Segoe UI" is drawn with the embedded face that
        getTypefaceForFont() maps it to.

        On the message thread (or with the message manager locked) the call holds the shared look
        for its duration: when nothing else holds it, a look is made for the call and deleted
        before it returns, and calls that overlap share one.

        Trap: making a look makes a tooltip window, which is a component. A call from any other
        thread therefore makes and holds nothing and gives the same base font raised, without
        asking a look.
    */
    static juce::Font getSharedFont (float rise);

    //==============================================================================
    /** "FontAwesome" gives the shared icon font (none when the set holds none); "Segoe UI" gives
        its embedded stand-in; every other name the base lookup. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    /** A glossy silver pill; the background colour argument is ignored (every button is silver). */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;

    /** The base font with height min(0.9 x button height, 15). */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    /** The button's text fitted and centred, on at most two lines, dimmed when disabled. */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    /** A filled box (yellow when on, dark grey when off) with its label centred; no tick box. */
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    /** A dark odd-sized square with a silver outline and a minus (open) or plus (closed). */
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area,
                                   juce::Colour backgroundColour, bool isOpen, bool isMouseOver) override;

    /** An alert window whose buttons answer Return, Escape and their lower-case first letters. */
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    /** A gradient box with the icon, the framework's banner (with an icon only), the text and an
        outline. */
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    /** 257: the alert shows on the task bar and has a drop shadow. */
    int getAlertBoxWindowFlags() override;

    /** 20 pixels. */
    int getAlertWindowButtonHeight() override;

    /** A plain font of height 15. */
    juce::Font getAlertWindowMessageFont() override;

    /** A plain font of height 12. */
    juce::Font getAlertWindowFont() override;

    /** The menu colour with darker scan lines every third row and a faint outline. */
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;

    /** The shared base font, 1.5 pixels taller (see getSharedFont()). */
    juce::Font getPopupMenuFont() override;

    /** A flat box with an outline (brighter and thicker while focused) and a grey arrow when
        enabled. */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;

    /** Places the label at (1, 1) up to three pixels into the arrow button. */
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    /** Vertical bar sliders are a plain dark fill; every other style its track, then its thumb. */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;

    /** Horizontal sliders get eleven tick lines and a thin track filled up to the value. */
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                     juce::Slider&) override;

    /** A small grey pointer whose tip is at the value, for horizontal and vertical sliders only. */
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                juce::Slider&) override;

    /** A SliderLabelCompVerticalBar for vertical bar sliders, a SliderLabelComp otherwise, coloured
        from the slider. The caller owns it. */
    juce::Label* createSliderTextBox (juce::Slider&) override;

    /** A translucent black box with white text wrapped at 300 pixels. */
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** The front tab in a gradient of its colour, the others flat, with outline strips on the
        sides away from the content. */
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;

    /** The plus/minus box and the section name in bold. */
    void drawPropertyPanelSectionHeader (juce::Graphics&, const juce::String& name, bool isOpen, int width,
                                         int height) override;

    /** A plain fill in the component's background colour, leaving the bottom row. */
    void drawPropertyComponentBackground (juce::Graphics&, int width, int height,
                                          juce::PropertyComponent&) override;

    /** The component's name at height 11, dimmed when disabled. */
    void drawPropertyComponentLabel (juce::Graphics&, int width, int height,
                                     juce::PropertyComponent&) override;

    /** The content starts 150 pixels from the left. */
    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent&) override;

    //==============================================================================
    /** The text box of sliders other than vertical bars: the mouse wheel over it does not reach
        the slider, so that scrolling past a slider's value never changes it. */
    class SliderLabelComp : public juce::Label
    {
    public:
        SliderLabelComp() = default;

        /** Swallows the event. */
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLabelComp)
    };

private:
    juce::SharedResourcePointer<IconFontSet> iconFonts;
    juce::SharedResourcePointer<juce::TooltipWindow> tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeelZL)
};

//==============================================================================
/** The text box of vertical bar sliders: brightens with a silver outline while the mouse is over
    it, and like SliderLabelComp keeps the mouse wheel from the slider. */
class SliderLabelCompVerticalBar : public juce::Label
{
public:
    SliderLabelCompVerticalBar() = default;

    /** Brighter text (0xffd3d3d3) and a silver outline. */
    void mouseEnter (const juce::MouseEvent&) override;

    /** Dimmer text (0xffadadad) and a dark outline (0xff2e2d2c). */
    void mouseExit (const juce::MouseEvent&) override;

    /** Swallows the event. */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** Asks the current look and feel to draw the label. */
    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLabelCompVerticalBar)
};

} // namespace zel

namespace zel::detail
{
/** Takes a reference to the shared look, creating it when there is none; message thread only. */
juce::WeakReference<juce::LookAndFeel> acquireSharedLook();

/** Releases a reference; the last one deletes the look unless the shutdown sweep already has. */
void releaseSharedLook();

/** The number of references held now. */
int getSharedLookReferenceCount();

/** How many shared looks have been made since the program started. */
int getSharedLookConstructionCount();
} // namespace zel::detail

//==============================================================================
/**
    The process-wide shared LookAndFeelZL.

    Same use as the general juce::SharedResourcePointer: the first pointer creates the look, the
    last one deletes it. The general one would own the look outright, and delete it a second time
    after JUCE's shutdown sweep (the look is a juce::DeletedAtShutdown) had deleted it already;
    this one keeps a weak reference, so get() is null once the sweep has run and nothing is
    deleted twice.
*/
template <> class juce::SharedResourcePointer<zel::LookAndFeelZL>
{
public:
    /** Takes a reference, creating the shared look when it is the first. Message thread only. */
    SharedResourcePointer() : look (zel::detail::acquireSharedLook()) {}

    /** Takes another reference to the same look. */
    SharedResourcePointer (const SharedResourcePointer&) : SharedResourcePointer() {}

    /** Releases the reference; the last one deletes the look if it is still alive. */
    ~SharedResourcePointer() { zel::detail::releaseSharedLook(); }

    SharedResourcePointer& operator= (const SharedResourcePointer&) = delete;

    /** The shared look, or null when JUCE's shutdown sweep has deleted it. */
    zel::LookAndFeelZL* get() const noexcept { return static_cast<zel::LookAndFeelZL*> (look.get()); }

    /** The shared look, or null when JUCE's shutdown sweep has deleted it. */
    zel::LookAndFeelZL* operator->() const noexcept { return get(); }

    /** The number of pointers that hold the shared look now. */
    int getReferenceCount() const noexcept { return zel::detail::getSharedLookReferenceCount(); }

private:
    juce::WeakReference<juce::LookAndFeel> look;
};
