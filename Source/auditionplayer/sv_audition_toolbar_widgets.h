#pragma once

#include <editor/editor_track.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The parts every small toolbar of the audition header is made of: a title label for the upper
    half, text-and-icon buttons and drop-down buttons for the lower half, and the rule for how a
    control looks while the mouse is on it.

    A toolbar fills itself with editorToolbarBorders and lays its children out so that 1-pixel
    lines of that colour stay visible between them. A control is "lit" while the mouse is over it
    or drags on it: it then draws its text one point larger, its icon square one pixel larger on
    every side, and its background contrasted by 0.2.

    Colours are read from the colour table each time a control paints. Message thread only.
*/

/** Fills the whole clip area with editorToolbarBg, contrasted by 0.2 when lit (black overlaid on
    light colours, white on dark ones).
*/
void fillToolbarButtonBackground (juce::Graphics& g, bool isLit);

/** Whether a toolbar control draws itself lit: the mouse is over it, or a button drags on it. */
bool isToolbarComponentLit (const juce::Component& component);

/** Moves a toolbar's track listener from the track it follows to newTrack, which it then
    follows; either may be null. Following the same track again changes nothing.
*/
void followToolbarTrack (EditorTrack*& followed, EditorTrack* newTrack, EditorTrack::Listener& listener);

//==============================================================================
/**
    The title of an audition toolbar, drawn in editorToolbarWidgetTitleLabel on editorToolbarBg.

    Left-justified titles start at the indent; a centred title ignores the indent.
*/
class AuditionPlayerToolbarLabel : public juce::Component
{
public:
    /** The indent of a title that is not centred. */
    static constexpr int defaultIndent = 15;

    /** A left-justified label with the 15-pixel indent. */
    explicit AuditionPlayerToolbarLabel (const juce::String& text,
                                         juce::Justification justification = juce::Justification::left,
                                         int indent = defaultIndent);

    void setText (const juce::String& newText);
    juce::String getText() const { return text; }

    void setJustification (juce::Justification newJustification);
    juce::Justification getJustification() const noexcept { return justification; }

    void setIndent (int newIndent);
    int getIndent() const noexcept { return indent; }

    /** The area the text is drawn in: from the indent (0 when centred) to the right edge. */
    juce::Rectangle<int> getTextArea() const;

    /** @internal */
    void paint (juce::Graphics&) override;

private:
    juce::Justification justification;
    juce::String text;
    int indent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionPlayerToolbarLabel)
};

//==============================================================================
/**
    Text, icon and the geometry of a toolbar button, shared by the buttons that draw themselves
    as text with an optional icon at the right.

    The icon id picks what is drawn: -1 no icon; below -1 an icon of the icon registry; 0 or more
    a code point of the icon font.
*/
class AuditionToolbarButtonHelper
{
public:
    /** The icon id that means no icon. */
    static constexpr int noIcon = -1;

    AuditionToolbarButtonHelper (const juce::String& text, int iconId);
    virtual ~AuditionToolbarButtonHelper() = default;

    /** The width that shows the whole text and the icon at the given height: the bold 14-point
        text width + 4, plus 13 without an icon or height + 4 with one, rounded.
    */
    virtual int getIdealWidth (int height) const;

    //==============================================================================
    /** Where a button of the given size draws its parts. */
    struct Layout
    {
        /** Whether the text is drawn at all (only when wider than 25 pixels and not empty). */
        bool showsText = false;

        /** The text's area; empty when no text is drawn. */
        juce::Rectangle<int> textArea;

        /** The icon's square; empty when there is no icon. */
        juce::Rectangle<float> iconArea;
    };

    /** The parts' places for a button of this size, lit or not. */
    Layout getLayout (int width, int height, bool isLit) const;

    /** The icon's side before lighting: 20 for registry icons, else 12 (17 from a height of 26). */
    float getIconSize (int height) const;

    bool hasIcon() const noexcept { return iconId != noIcon; }
    int getIconId() const noexcept { return iconId; }

    /** The text drawn beside the icon. */
    juce::String getLabelText() const { return labelText; }

protected:
    juce::String labelText;
    float smallIconSize = 12.0f;
    float largeIconSize = 20.0f;
    int iconId = noIcon;
    int gap = 3;
};

//==============================================================================
/**
    A toolbar button showing its text and optional icon, with a 2-pixel bar along its bottom
    while its toggle state is on.
*/
class AuditionPlayerToolbarButton : public juce::Button, public AuditionToolbarButtonHelper
{
public:
    /** @param iconId  see AuditionToolbarButtonHelper */
    AuditionPlayerToolbarButton (const juce::String& text, int iconId = noIcon);

    /** @internal */
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionPlayerToolbarButton)
};

//==============================================================================
/**
    A toolbar button that opens a menu: its text centred, without an arrow. Subclasses decide
    what a press does.
*/
class AuditionPlayerToolbarButtonWithDropDown : public juce::Button
{
public:
    explicit AuditionPlayerToolbarButtonWithDropDown (const juce::String& initialText);

    /** @internal */
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionPlayerToolbarButtonWithDropDown)
};
