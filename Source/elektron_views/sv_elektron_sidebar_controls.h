#pragma once

#include <ui/sv_mouse_over_zoomer.h>
#include <ui/sv_preferences_laf.h>
#include <ui/sv_underlined_text_button.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

//==============================================================================
/**
    The flat button of the device pages (CONNECT, REFRESH, PURGE): a rounded panel, brighter under
    the mouse, with its text and an optional icon-font glyph left of it.
*/
class ElektronSidebarButton : public juce::Button
{
public:
    /** @param iconCodePoint  a code point of the icon font; below 1 for no icon */
    ElektronSidebarButton (const juce::String& text, int iconCodePoint);

    /** Shows another icon (below 1 for none) and repaints. */
    void setIcon (int iconCodePoint);
    int getIcon() const noexcept { return icon; }

    /** Where the text and the icon go at the button's size, for a text this wide. */
    struct Placement
    {
        juce::Rectangle<float> text, icon;
    };
    Placement getPlacement (float textWidth) const;

    /** @internal */
    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

private:
    juce::Font font;
    int icon = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ElektronSidebarButton)
};

//==============================================================================
/**
    A tab button that a drag can open: a drag resting on it for a second clicks it, and it grows a
    little while the drag is over it. It takes every drag; a drop on it does nothing.
*/
class UnderlinedTextButtonDragTarget : public UnderlinedTextButton,
                                       public juce::DragAndDropTarget,
                                       private juce::Timer
{
public:
    UnderlinedTextButtonDragTarget (const juce::String& text, const juce::String& shortText,
                                    juce::Justification justification);
    ~UnderlinedTextButtonDragTarget() override;

    /** The delay after a drag's entry before the button clicks itself. Leaving the button before
        then does not stop it.
    */
    static constexpr int dragOpenDelayMs = 1000;

    /** True while the click after a drag's entry is pending. */
    bool isDragOpenPending() const { return isTimerRunning(); }

    /** @internal */
    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    /** @internal */
    void itemDragEnter (const SourceDetails&) override;
    /** @internal */
    void itemDropped (const SourceDetails&) override {}
    /** @internal Clicks the button (asynchronously, as a user's click is). */
    void timerCallback() override;

private:
    MouseOverZoomer zoomer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnderlinedTextButtonDragTarget)
};

//==============================================================================
/** Holds the option rows and stacks them, 25 px high each, 5 px apart, full width. */
class ViewPortal : public juce::Component
{
public:
    static constexpr int rowHeight = 25;
    static constexpr int rowGap = 5;

    /** Takes the row and shows it below the previous ones. */
    void addRow (std::unique_ptr<juce::Component> row);
    int getNumRows() const noexcept { return (int)rows.size(); }
    juce::Component* getRow (int index) const { return rows[(size_t)index].get(); }

    /** @internal */
    void resized() override;

private:
    std::vector<std::unique_ptr<juce::Component>> rows;
};

//==============================================================================
/** The connection page's look: the preferences look with darker combo boxes and option rows
    whose switches show only a box and a tick.
*/
class ElektronSidebarPreferencesLAF : public SvPreferencesLAF
{
public:
    ElektronSidebarPreferencesLAF();

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void drawPropertyComponentBackground (juce::Graphics& g, int width, int height,
                                          juce::PropertyComponent& component) override;
    void drawPropertyComponentLabel (juce::Graphics& g, int width, int height,
                                     juce::PropertyComponent& component) override;
    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent& component) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted,
                           bool isDown) override;
};

/** The device pages' fonts: Montserrat SemiBold at the height. */
juce::Font makeElektronSidebarFont (float height);
