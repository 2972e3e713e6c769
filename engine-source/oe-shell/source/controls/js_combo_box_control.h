#pragma once

#include <controls/control_component.h>
#include <controls/js_combo_box_model.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    The combo box's component: a juce::ComboBox that is its own look and feel. The closed box
    shows the chosen item's text (without its path) on a label of its own, with an arrow image
    or two built-in triangles, in the hover and pressed colours while the pointer is over it or
    its pop-up is open; the pop-up holds the items, nested into sub-menus at the model's level
    separator character (ComboBoxMenu), drawn in the pop-up style and, with "style_submenu", the
    sub-menus in the sub-pop-up style (ComboBoxLook holds the measures).

    A choice the user makes goes to the model once (setValueFromControl); selections made on the
    model's behalf are not reported back. A right press offers the MIDI learn menu and opens no
    pop-up. Message thread only; its destructor detaches it from the model before anything else.
*/
class JSComboBoxControl : public ControlPattern::ControlComponent<JSComboBoxModel, juce::ComboBox>,
                          public juce::ComboBox::Listener,
                          public juce::LookAndFeel_V4,
                          public JSComboBoxModel::Listener
{
public:
    JSComboBoxControl (JSComboBoxModel& modelToShow, UiAssets* assetsToUse);
    ~JSComboBoxControl() override;

    //==============================================================================
    void comboItemsChanged() override;
    void comboValueChanged() override;
    void comboLookChanged() override;
    void comboPopupLookChanged() override;

    void comboBoxChanged (juce::ComboBox* box) override;

    //==============================================================================
    /** Refills the menu from the model and selects the item value names (identifier value + 1). */
    void rebuildItems (int value);

    /** Selects the item value names without reporting the change to the model. */
    void selectFromModelValue (int value);

    /** The text shown for a menu text (ComboBoxMenu::displayTextFor with the model's character). */
    juce::String displayTextFor (const juce::String& menuText) const;

    /** The label that shows the chosen item's text (the box's own label stays hidden). */
    juce::Label* getDisplayLabel() const noexcept { return displayLabel.get(); }

    /** The marker of sub-menu entries: empty until a nested menu was built. */
    const juce::String& getSubItemMarker() const noexcept { return subItemMarker; }

    //==============================================================================
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** The toolkit's test, then the click mask's (a black mask pixel hits, a point outside the
        mask hits); the play edition has no mask. */
    bool hitTest (int x, int y) override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

private:
    /** What one pop-up style draws with, resolved ahead of drawing. */
    struct PopupLook
    {
        EnhancedDrawable* checkmark = nullptr;
        EnhancedDrawable* checkmarkHighlighted = nullptr;
        EnhancedDrawable* submenuSelection = nullptr;
        EnhancedDrawable* submenuSelectionHighlighted = nullptr;
        juce::Colour background, itemText, itemSelectedText, itemSelectedBackground, itemHighlightedText,
            itemHighlightedBackground, separator;
        juce::Font font;
        int justification = juce::Justification::left;
        bool checkmarkOnRight = true;
        ComboBoxPopupStyle style;
    };

    void loadPopupLook (PopupLook& look, const ComboBoxPopupStyle& style, const std::string& checkmark,
                        const std::string& checkmarkHighlighted, const std::string& submenu,
                        const std::string& submenuHighlighted);
    void drawItemInStyle (juce::Graphics& g, const PopupLook& look, bool subMenuStyle, juce::Rectangle<int> area,
                          bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                          const juce::String& shown);
    void applyLabelLook (juce::Label& label) const;

    JSComboBoxModel& comboModel;
    std::unique_ptr<juce::Label> displayLabel;

    EnhancedDrawable* arrowIcon = nullptr;
    EnhancedDrawable* arrowIconPressed = nullptr;
    juce::Colour backgroundClickedColour, backgroundHoverColour;
    PopupLook popupLook, subPopupLook;
    bool styleSubmenu = false;

    /** True while a selection is made on the model's behalf: its change is not reported back. */
    bool selectingFromModel = false;
    double labelMinimumHorizontalScale = 1.0;
    juce::String subItemMarker;
    char levelSeparatorChar = '\0';

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSComboBoxControl)
};
