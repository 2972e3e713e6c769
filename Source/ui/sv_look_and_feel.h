#pragma once

#include "sv_fonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The application's look and feel: the flat, dark-accented look of the main window and of
    every component that does not install a look and feel of its own.

    It copies the colour table (SvColours) into JUCE's colour identifiers, resolves font names to
    the embedded typefaces, and draws text buttons, text editors, window frames and title bars,
    and alert windows, popup menus, scroll bars, linear sliders, tabs, table headers, tree and
    property panels, tooltips, progress bars, call-out boxes and layout resizer bars in the
    product's style. Everything else keeps LookAndFeel_V3's drawing.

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
    // Table column property flags beside JUCE's (juce::TableHeaderComponent::ColumnPropertyFlags
    // ends at 64): pass them with the JUCE flags to addColumn().

    /** The column's title shows only while the column is under the mouse or pressed; a sort
        arrow shows regardless.
    */
    static constexpr int titleOnlyWhenHoveredFlag = 256;

    /** The column's title is centred rather than left-aligned. */
    static constexpr int centredTitleFlag = 512;

    //==============================================================================
    /** 10 pixels round the items. */
    int getPopupMenuBorderSize() override;

    /** Makes the menu window non-opaque, so that the rounded corners show what is behind. */
    void preparePopupMenuWindow (juce::Component& window) override;

    /** A rounded rectangle (corner 6) over the whole window in PopupMenu::backgroundColourId. */
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

    /**
        A separator is 50 wide and half the standard height high (10 without one). Other items
        are the standard height high when one is given, else 1.3 times the popup menu font's
        height (the font lowered to fit the standard height), and as wide as their text in that
        font, rounded up, plus half their height.
    */
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    /**
        Draws one menu item: a faint line for a separator; otherwise the highlight, the icon (or
        the registry's tick for a ticked item without one), a submenu arrow, the text at 15
        pixels and the shortcut in the system font at 14 pixels, right-aligned.

        An inactive item is drawn at 30 % opacity unless it has a text colour of its own, which
        then shows at full strength. When highlighted, the icon is drawn from a copy in which
        the icon colour 0xffd3d3d3 becomes menuBg, so light icons stay visible on the highlight.
    */
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

    /** Draws nothing: the menu bar shows whatever is behind it. */
    void drawMenuBarBackground (juce::Graphics& g, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent& menuBar) override;

    /** A plain font half as high as the menu bar. */
    juce::Font getMenuBarFont (juce::MenuBarComponent& menuBar, int itemIndex,
                               const juce::String& itemText) override;

    //==============================================================================
    /**
        Draws the thumb only (no track, no buttons): a rounded rectangle inset on every side by a
        quarter of the bar's thickness, in the bar's ScrollBar::thumbColourId (its parents' when
        it has none) with the alpha doubled while the mouse is over it or down. A thumb size of
        0 or less draws nothing.
    */
    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;

    //==============================================================================
    /** 8 pixels, whatever the slider. */
    int getSliderThumbRadius (juce::Slider& slider) override;

    /**
        A 4-pixel track in dark grey with a faint outline. Horizontal sliders fill it in accent up
        to the value from the left end, or, when the slider's boolean property "mid_point"
        (midPointProperty) is true, from the centre towards the value on either side; two-value
        horizontal sliders have no fill, vertical sliders show the track alone.
    */
    void drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                     juce::Slider& slider) override;

    /**
        Accent-coloured thumbs: a 12-pixel circle for single values; for two values on a
        horizontal slider two circles joined by a line, on a vertical one JUCE's glass pointers;
        three-value sliders add the middle circle. Other styles draw nothing.
    */
    void drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                juce::Slider& slider) override;

    /** The component property of sliders whose value fill grows from the centre. */
    static inline const juce::Identifier midPointProperty{"mid_point"};

    //==============================================================================
    /**
        LookAndFeel_V3's tab without its gradient: the tab colour fills the tab flat, lightened
        by 0.1 when the tab's toggle state is off, and the toggle state (not JUCE's front tab)
        picks between TabbedButtonBar::frontTextColourId and tabTextColourId for the text.
    */
    void drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver,
                        bool isMouseDown) override;

    //==============================================================================
    /** Fills the whole header in searchRowBg. */
    void drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header) override;

    /**
        Draws a column's title in upper case, bold, 0.6 of the header's height, in searchHeaderFg,
        with a sort arrow at its right when the column is sorted; a hovered or pressed column is
        shaded. titleOnlyWhenHoveredFlag and centredTitleFlag in the column's flags change how the
        title shows.
    */
    void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                const juce::String& columnName, int columnId, int width, int height,
                                bool isMouseOver, bool isMouseDown, int columnFlags) override;

    //==============================================================================
    /** A chevron of the icon font, right when closed and down when open, in searchRowTextFg at
        60 %, a little larger than the area's largest centred square.
    */
    void drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                   juce::Colour backgroundColour, bool isOpen, bool isMouseOver) override;

    /** LookAndFeel_V2's section header (open/close box and bold name) with the name in
        preferencesPropertyTitleText.
    */
    void drawPropertyPanelSectionHeader (juce::Graphics& g, const juce::String& name, bool isOpen, int width,
                                         int height) override;

    /** Fills the row in its PropertyComponent::backgroundColourId, leaving the bottom pixel row
        unpainted as a gap between rows.
    */
    void drawPropertyComponentBackground (juce::Graphics& g, int width, int height,
                                          juce::PropertyComponent& component) override;

    /** A property row's editor area: from x 350 to the row's right edge less one pixel, one pixel
        below the top and two above the bottom. Rows narrower than 351 pixels leave no room.
    */
    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent& component) override;

    //==============================================================================
    /**
        Fills the header in propertiesHeadingBg (contrasted by 0.1 under the mouse) below a faint
        top line, and writes the panel's name in upper case, Montserrat Bold 14, in
        propertiesHeadingFg; under the mouse a faint up-down arrow shows in the middle.
    */
    void drawConcertinaPanelHeader (juce::Graphics& g, const juce::Rectangle<int>& area, bool isMouseOver,
                                    bool isMouseDown, juce::ConcertinaPanel& panel,
                                    juce::Component& component) override;

    //==============================================================================
    /**
        The layout of a tooltip's text: only what precedes its first "[" (tooltips keep a
        bracketed part for themselves), left-aligned, plain default font of height 16, lines
        balanced within 400 pixels. A text beginning with "[" lays out empty.
    */
    static juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour);

    /**
        The tooltip's screen rectangle: the text layout plus a margin of 18 by 10 on each side,
        placed beside the mouse away from the parent area's centre (left of it on the right
        half, above it on the lower half), then moved to lie within the parent area.
    */
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;

    /** A rounded panel in dialogBg (90 %) with a dialogBorder outline, the text in dialogTextBody
        inside the margins getTooltipBounds() leaves.
    */
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    //==============================================================================
    /**
        LookAndFeel_V2's progress bar with flat fills: a progress in [0, 1) fills the bar from the
        left; any other value (unknown, 1.0 included) shows JUCE's moving stripes. A text is drawn
        centred over the bar. A bar without area draws only its background.
    */
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                          const juce::String& textToShow) override;

    //==============================================================================
    /** No border: the box's content reaches its edges (the panel is inset by 5 for the shadow). */
    int getCallOutBoxBorderSize (const juce::CallOutBox& box) override;

    /**
        A plain dark panel with a light outline and a drop shadow, without the arrow: the path
        argument is ignored. The shadow is drawn once into the cached image, which the box clears
        when its size changes.
    */
    void drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                   juce::Image& cachedImage) override;

    //==============================================================================
    /** Fills the bar in dragableBars, contrasted by 0.2 while the mouse is over it. */
    void drawStretchableLayoutResizerBar (juce::Graphics& g, int w, int h, bool isVerticalBar,
                                          bool isMouseOver, bool isMouseDragging) override;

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
