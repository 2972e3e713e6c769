#pragma once

#include "sv_fonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The application's look and feel: the flat, dark-accented look of the main window and of
    every component that does not install a look and feel of its own.

    It copies the colour table (SvColours) into JUCE's colour identifiers, resolves font names to
    the embedded typefaces, and draws text buttons, text editors, window frames and title bars,
    and alert windows in the product's style. Everything else keeps LookAndFeel_V3's drawing.

    Buttons choose their style through the component property "style" (styleProperty): "primary",
    "alternate" (also what a button without the property gets) or "link"; see getButtonStyle().

    Two things only take effect while this is the default look and feel
    (juce::LookAndFeel::setDefaultLookAndFeel): JUCE resolves every font through the default
    look and feel, so fonts naming "Montserrat", "Roboto" or no family at all only draw in the
    embedded faces then; and fonts resolved before it became the default stay cached until the
    typeface cache is cleared (the constructor clears it, so install it right after building it).

    The colour identifiers hold copies: after the colour table changes, call applyColourScheme()
    and repaint, or the JUCE components keep the old colours. The drawing code below reads the
    table directly, so it follows a change on the next repaint without that call.

    Message thread only. The preferences look and feels derive from this class.
*/
class SvLookAndFeel : public juce::LookAndFeel_V3
{
public:
    //==============================================================================
    /** The colours a text button draws with, as getButtonStyle() resolves them. */
    struct ButtonStyle
    {
        /** 1 when the button gets an outline (the alternate style), else 0. */
        int drawsOutline = 0;

        /** The text colour; the outline is drawn in it too, at half its alpha. */
        juce::Colour textColour;

        /** The fill of the button's rounded rectangle. */
        juce::Colour backgroundColour;

        /** Resolved for the derived look and feels; this class never draws with it. */
        juce::Colour borderColour;
    };

    //==============================================================================
    /** The component property of buttons that picks their style. */
    static inline const juce::Identifier styleProperty{"style"};

    /** The values of styleProperty this look and feel knows; anything else draws as alternate. */
    static inline const juce::String primaryStyle{"primary"};
    static inline const juce::String alternateStyle{"alternate"};
    static inline const juce::String linkStyle{"link"};

    //==============================================================================
    /** Takes a reference to the embedded typefaces (the first look and feel creates them), copies
        the current colour table into the colour identifiers and sets the combo box colours,
        which later scheme changes leave alone.
    */
    SvLookAndFeel();

    /** Releases the typefaces; the last look and feel to go destroys them. Nothing may still
        use this look and feel, as for any juce::LookAndFeel.
    */
    ~SvLookAndFeel() override;

    //==============================================================================
    /**
        Copies the current colour table into JUCE's colour identifiers (text editors, menus, list
        boxes, alert windows, scroll bars, sliders, progress bars, property panels, labels).

        Call it after every change of colour scheme, then repaint: components read these
        identifiers when they paint, so until then they keep the previous scheme's colours. The
        combo box colours are not among them; they keep the values from construction.
    */
    void applyColourScheme();

    /** The same as applyColourScheme(), under the name the main content component uses after
        loading a scheme.
    */
    void refreshColours() { applyColourScheme(); }

    //==============================================================================
    /**
        Resolves the colours of a button from its "style" property and its state.

        "primary", a button registered for the Return key (an alert window's default button) and
        a button whose toggle state is on get the primary colours without an outline; "link" gets
        the accent colour for its text and no background; anything else the alternate colours
        with an outline. A disabled button (a disabled parent counts) gets every colour at 30 %
        of its alpha; an enabled highlighted one gets every colour that is not fully transparent
        contrasted by 0.1. The colours are read from the table now, not from the identifiers.
    */
    ButtonStyle getButtonStyle (juce::Button& button, bool isHighlighted) const;

    //==============================================================================
    /**
        The typeface for a font, by its typeface name and style:
        - "OriginalSystem": the platform's default sans-serif face, always in its regular style;
        - "Montserrat" with the style "Regular", "Medium", "Semibold" or "Bold" (exactly these
          spellings): the embedded face of that weight; other styles are not matched here;
        - "DSEG14 Classic Regular" with the style "Regular": the segment-display face;
        - no name (JUCE's default sans-serif): "Arial" in the font's style, the embedded stand-in;
        - names of the other embedded families ("Roboto", "Arial", "DSEG14 Classic"): the embedded
          face, since this platform does not find faces made from memory by name;
        - anything else: JUCE's standard lookup.
    */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    //==============================================================================
    /** Fills the button's rounded rectangle in its style's background colour and, in the
        alternate style, strokes an outline inside it. The colour argument and the down state
        are ignored; a button 1 pixel wide or high draws nothing.
    */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;

    /** Montserrat Bold, 13 pixels high, whatever the button's height. */
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

    /** A property row's editor area: from x 350 to the row's right edge less one pixel, one pixel
        below the top and two above the bottom. Rows narrower than 351 pixels leave no room.
    */
    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent& component) override;

    /** Draws the text in the style's text colour, laid out as LookAndFeel_V2 does (centred, at
        most two lines, indented from the edges). The text is drawn as it is set: upper-casing is
        up to whoever sets it.
    */
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted,
                         bool isDown) override;

    //==============================================================================
    /** Fills a rounded rectangle (corner 3) in the editor's background colour and makes the
        editor non-opaque; a fully transparent background draws nothing.
    */
    void fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                   juce::TextEditor& editor) override;

    /** Draws nothing: editors have no outline, focused or not. */
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    /** A NarrowCaret; the caller owns it (as JUCE's interface says). */
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;

    //==============================================================================
    /**
        Builds an alert window as LookAndFeel_V2 does (same return values, Escape and Return keys
        and first-letter shortcuts, the latter taken from the texts as given), except that every
        button text is shown in upper case and, with two buttons, the first one (return value 1)
        gets the "primary" style. The caller owns the window.
    */
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    /** Fills the window in dialogBg, draws the text in dialogTextBody (whatever colour the layout
        was built with) and a 1-pixel border in dialogBorder. No icon is drawn.
    */
    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& window, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override;

    /** Appears on the task bar and has a drop shadow. */
    int getAlertBoxWindowFlags() override;

    /** Each button as wide as getTextButtonWidthToFitText() gives at the alert button height. */
    juce::Array<int> getWidthsForTextButtons (juce::AlertWindow& window,
                                              const juce::Array<juce::TextButton*>& buttons) override;

    /** 23 pixels, plain, default sans-serif (so Arial's stand-in). */
    juce::Font getAlertWindowTitleFont() override;

    /** 17 pixels, plain, default sans-serif. */
    juce::Font getAlertWindowMessageFont() override;

    /** 17 pixels, plain, default sans-serif. */
    juce::Font getAlertWindowFont() override;

    //==============================================================================
    /** With any border: a dark 1-pixel line round the whole window and a lighter one just
        outside the inner area, neither drawn over the inner area. Without a border: nothing.
    */
    void drawResizableFrame (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border) override;

    /** Fills the whole window in pageBg. */
    void fillResizableWindowBackground (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border,
                                        juce::ResizableWindow& window) override;

    //==============================================================================
    /** Fills the title bar in navigationToolbarBg; the title text and icon are not drawn. */
    void drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                     int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                     bool drawTitleTextOnLeft) override;

    /** A new TitleBarButtonWindows of that kind; the window takes ownership. */
    juce::Button* createDocumentWindowButton (int buttonType) override;

    /**
        Lays the buttons side by side without gaps, each (h - y when y > 0, else h) high and 1.2
        times that wide, at the title bar's top. On the right: close rightmost, then maximise,
        then minimise; on the left: close, minimise, maximise from the left. A missing button
        leaves no gap.
    */
    void positionDocumentWindowButtons (juce::DocumentWindow& window, int titleBarX, int titleBarY,
                                        int titleBarW, int titleBarH, juce::Button* minimiseButton,
                                        juce::Button* maximiseButton, juce::Button* closeButton,
                                        bool positionTitleBarButtonsOnLeft) override;

    //==============================================================================
    /**
        A window title-bar button: the icon registry's (SvCustomIcons) minimise, maximise or
        close icon in mainToolbarFg, fitted into a 15 x 15 square centred in the button, and
        nothing else (the title bar behind it shows through).
    */
    class TitleBarButtonWindows : public juce::Button
    {
    public:
        /** @param kind  juce::DocumentWindow's minimiseButton (1), maximiseButton (2) or
                         closeButton (4); any other value draws no icon.
        */
        TitleBarButtonWindows (const juce::String& name, int kind);

        /** The kind the button was created for. */
        int getKind() const noexcept { return buttonKind; }

        /** Draws the icon of the button's kind; hovering and pressing do not change it. */
        void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

    private:
        const int buttonKind;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TitleBarButtonWindows)
    };

    /** A text caret 1 pixel wide that otherwise blinks and hides as JUCE's caret does. */
    class NarrowCaret : public juce::CaretComponent
    {
    public:
        /** @param keyFocusOwner  as for juce::CaretComponent: the caret shows only while this
                                  component has the focus; null shows it always.
        */
        explicit NarrowCaret (juce::Component* keyFocusOwner);

        /** Restarts the blink and takes the area's bounds with a width of 1. */
        void setCaretPosition (const juce::Rectangle<int>& characterArea) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NarrowCaret)
    };

private:
    //==============================================================================
    juce::SharedResourcePointer<RobotoFontHolder> robotoTypefaces;
    juce::SharedResourcePointer<MontserratFontHolder> montserratTypefaces;
    juce::SharedResourcePointer<SegmentFontHolder> segmentDisplayTypeface;

    // Liberation Sans stands in for Arial, which this platform does not have; held here so the
    // faces live as long as the look and feel, like the other sets.
    juce::SharedResourcePointer<ArialFontHolder> arialTypefaces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvLookAndFeel)
};
