/*
 * Shows a model's item list as a combo box that is its own look-and-feel, drawing both the box and
 * its pop-up. Model changes arrive through the combo callbacks, which reload looks, rebuild the
 * menu or select an item; user choices arrive in comboBoxChanged and are written back to the
 * model. The flag selectingFromModel tells the two directions apart, so that a selection made for
 * the model is not taken for the user's. Model values count from 0 with -1 for none, while the
 * box's ids are one higher.
 */
#include <controls/js_combo_box_control.h>

#include <controls/combo_box_look.h>
#include <controls/combo_box_menu.h>

#include <ui/ui_assets.h>
#include <ui/ui_context.h>

namespace
{
// Gives null for missing assets, an empty name, a failed load or an image without a drawable, so
// callers need to test just the pointer before they use its drawable. The control keeps these
// pointers without deleting them.
EnhancedDrawable* loadDrawable (UiAssets* assets, const std::string& name)
{
    if (assets == nullptr || name.empty())
        return nullptr;

    auto* loaded = EnhancedDrawable::load (*assets, juce::String::fromUTF8 (name.c_str()));
    return loaded != nullptr && loaded->drawable != nullptr ? loaded : nullptr;
}

// Text that is not understood leaves the colour untouched, so after a look change the earlier
// colour stays in use.
void parseColour (const std::string& text, juce::Colour& colour)
{
    bool understood = false;
    const auto parsed = colourFromString (text, understood);

    if (understood)
        colour = parsed;
}

// Size in layout pixels: a retina image counts half, rounded down, so 40 × 30 image pixels give 20
// × 15.
juce::Point<int> imageSize (const EnhancedDrawable& image)
{
    const auto bounds = image.drawable->getDrawableBounds().getSmallestIntegerContainer();
    return image.retina ? juce::Point<int> (bounds.getWidth() / 2, bounds.getHeight() / 2)
                        : juce::Point<int> (bounds.getWidth(), bounds.getHeight());
}

/** One mouse event heard once: the toolkit hands it to the component and to each of its mouse
    listeners, which here are all this one component. */
struct Hearing
{
    int kind;
    juce::int64 time;
    int source;
    juce::Point<float> position;
    const juce::Component* component;
};

// Kind -1 matches no real event, so the first one always passes. One record serves all the combo
// boxes of a thread, which is why it also holds the component.
thread_local Hearing lastHeard{-1, 0, -1, {}, nullptr};

// True for the first delivery of an event and false for repeats that follow it directly. The
// handlers pass 0 for enter, 1 for exit, 2 for down and 3 for up, so two kinds with the same time
// and place stay distinct. Component pointers are compared here, never followed.
bool heardFirst (int kind, const juce::MouseEvent& event)
{
    const Hearing now{kind, event.eventTime.toMilliseconds(), event.source.getIndex(), event.getScreenPosition().toFloat(),
                      event.originalComponent};

    if (now.kind == lastHeard.kind && now.time == lastHeard.time && now.source == lastHeard.source &&
        now.position == lastHeard.position && now.component == lastHeard.component)
        return false;

    lastHeard = now;
    return true;
}
} // namespace

//==============================================================================
JSComboBoxControl::JSComboBoxControl (JSComboBoxModel& modelToShow, UiAssets* assetsToUse)
    : ControlComponent (modelToShow, assetsToUse), comboModel (modelToShow)
{
    // Registered before the first rebuildItems, whose selection has to reach comboBoxChanged to
    // fill the display label.
    juce::ComboBox::addListener (this);

    // Pop-up windows of a non-opaque background let each item fill its own.
    LookAndFeel_V4::setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0x00FFFFFFu));
    // Makes the box ask this object for its text label, so displayLabel exists before the items
    // are filled in below.
    setLookAndFeel (this);

    comboPopupLookChanged();
    comboLookChanged();
    rebuildItems (comboModel.getSettings().value);

    // Comes last, so a model callback finds looks, labels and items already set up.
    comboModel.setComboListener (this);
}

JSComboBoxControl::~JSComboBoxControl()
{
    // Nothing may reach the control once it starts to go.
    comboModel.setComboListener (nullptr);
    detachFromModel();

    juce::ComboBox::removeListener (this);
    // The control is its own look-and-feel, so the link must be cut before that base is destroyed.
    setLookAndFeel (nullptr);
}

//==============================================================================
void JSComboBoxControl::comboItemsChanged()
{
    rebuildItems (comboModel.getSettings().value);
}

void JSComboBoxControl::comboValueChanged()
{
    selectFromModelValue (comboModel.getSettings().value);
}

void JSComboBoxControl::comboLookChanged()
{
    const auto settings = comboModel.getSettings();
    parseColour (settings.backgroundColorClicked, backgroundClickedColour);
    parseColour (settings.backgroundColorHover, backgroundHoverColour);
    // JUCE takes a scale of 0 as its default limit for squeezing text, while 1 forbids squeezing,
    // so long text is shortened instead.
    labelMinimumHorizontalScale = settings.stretchText ? 0.0 : 1.0;
    styleSubmenu = settings.styleSubmenu;
}

// Reloads the arrow images and both pop-up looks: popupLook for ordinary items, and subPopupLook
// for sub-menu items when styleSubmenu is on.
void JSComboBoxControl::comboPopupLookChanged()
{
    const auto settings = comboModel.getSettings();
    const auto& images = settings.images;
    auto* uiAssets = getAssets();

    arrowIcon = loadDrawable (uiAssets, images.arrowIcon);
    arrowIconPressed = loadDrawable (uiAssets, images.arrowIconPressed);
    loadPopupLook (popupLook, settings.popup, images.popupCheckmark, images.popupCheckmarkHighlighted,
                   images.popupSubmenuSelection, images.popupSubmenuSelectionHighlighted);
    loadPopupLook (subPopupLook, settings.subPopup, images.subPopupCheckmark, images.subPopupCheckmarkHighlighted,
                   images.subPopupSubmenuSelection, images.subPopupSubmenuSelectionHighlighted);
    styleSubmenu = settings.styleSubmenu;
}

void JSComboBoxControl::loadPopupLook (PopupLook& look, const ComboBoxPopupStyle& style,
                                       const std::string& checkmark, const std::string& checkmarkHighlighted,
                                       const std::string& submenu, const std::string& submenuHighlighted)
{
    auto* uiAssets = getAssets();
    look.checkmark = loadDrawable (uiAssets, checkmark);
    look.checkmarkHighlighted = loadDrawable (uiAssets, checkmarkHighlighted);
    look.submenuSelection = loadDrawable (uiAssets, submenu);
    look.submenuSelectionHighlighted = loadDrawable (uiAssets, submenuHighlighted);

    parseColour (style.backgroundColor, look.background);
    parseColour (style.itemTextColor, look.itemText);
    parseColour (style.itemSelectedTextColor, look.itemSelectedText);
    parseColour (style.itemSelectedBackgroundColor, look.itemSelectedBackground);
    parseColour (style.itemHighlightedTextColor, look.itemHighlightedText);
    parseColour (style.itemHighlightedBackgroundColor, look.itemHighlightedBackground);
    parseColour (style.separatorColor, look.separator);

    look.checkmarkOnRight = style.checkmarkFloat == "right";

    // The font is replaced only when size and kerning are finite and a font could be made;
    // otherwise the look keeps the one it had.
    if (uiAssets != nullptr && std::isfinite ((float)style.fontSize) && std::isfinite ((float)style.fontKerning))
        if (auto* made = makeUiFont (*uiAssets, style.font, (float)style.fontSize, (float)style.fontKerning))
            look.font = *made;

    const auto& aligns = textAlignTable();
    const auto align = aligns.find (style.textAlign);
    // Unlike the colours, an unknown alignment does not keep the earlier one but falls back to
    // left.
    look.justification = align != aligns.end() ? align->second : juce::Justification::left;
    // The whole style is kept as well, because drawing reads its paddings, separator sizes and
    // corner radius directly.
    look.style = style;
}

//==============================================================================
void JSComboBoxControl::rebuildItems (int value)
{
    // Works from one copy of the settings, so the separator, the items and the emptiness test
    // below belong together.
    const auto settings = comboModel.getSettings();
    levelSeparatorChar = settings.levelSeparatorChar;

    // Silent, because a notification for the emptied box would look like a user choice of nothing
    // and write -1 to the model.
    clear (juce::dontSendNotification);
    auto& menu = *getRootMenu();
    ComboBoxMenu::addItemsToMenu (menu, settings.items, levelSeparatorChar);

    // Looks at the top level of the menu; one item with a sub-menu is enough to set the marker
    // that display text and item styling depend on.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr)
            subItemMarker = ComboBoxMenu::subItemMarkerFor (levelSeparatorChar);

    // An empty list shows no text, whichever kind of menu it would have been.
    if (settings.items.empty())
    {
        if (displayLabel != nullptr)
            displayLabel->setText ({}, juce::dontSendNotification);

        // Leaving here skips the selection, so an empty list does not reset the model's value.
        return;
    }

    selectFromModelValue (value);
}

void JSComboBoxControl::selectFromModelValue (int value)
{
    // Holds the flag up for just this call and then restores it. That works because the
    // notification below is synchronous: comboBoxChanged runs before the setter goes out of scope.
    const juce::ScopedValueSetter<bool> fromModel (selectingFromModel, true);
    // JUCE keeps id 0 for no selection, hence the shift by one: value 0 selects id 1, and -1
    // clears the box.
    setSelectedId (value + 1, juce::sendNotificationSync);
    // Repeated here because comboBoxChanged returns before its own tick update when the selection
    // comes from the model.
    ComboBoxMenu::tickSubMenuPath (*getRootMenu(), getSelectedId());
}

juce::String JSComboBoxControl::displayTextFor (const juce::String& menuText) const
{
    return ComboBoxMenu::displayTextFor (menuText, subItemMarker, levelSeparatorChar);
}

// Runs for both directions. The display label is refreshed first in either case; after that a
// model selection is only checked against the model, while a user choice is written to it.
void JSComboBoxControl::comboBoxChanged (juce::ComboBox*)
{
    if (displayLabel != nullptr)
        displayLabel->setText (displayTextFor (getText()), juce::dontSendNotification);

    // Back to the model's counting: id 3 is index 2, and no selection gives -1.
    const auto index = getSelectedId() - 1;
    const auto settings = comboModel.getSettings();

    if (selectingFromModel)
    {
        // The box and the model disagree, so the model's value is selected again. The notification
        // is asynchronous and arrives with the flag down; by then index and value normally match,
        // so nothing is written back.
        if (settings.value != index)
            setSelectedId (settings.value + 1, juce::sendNotificationAsync);

        // With five items the valid values are 0 to 4.
        const auto valid = settings.value >= 0 && settings.value < (int)settings.items.size();

        if (index != -1 && !valid)
        {
            // The box reports an item although the model's value lies outside the list, so both go
            // back to no selection: -1 in the model, id 0 in the box.
            comboModel.setValueFromControl (-1);
            setSelectedId (0, juce::sendNotificationAsync);
        }

        return;
    }

    // Writing only a real difference keeps the asynchronous corrections above from coming back to
    // the model as new values.
    if (settings.value != index)
        comboModel.setValueFromControl (index);

    ComboBoxMenu::tickSubMenuPath (*getRootMenu(), getSelectedId());
}

//==============================================================================
void JSComboBoxControl::mouseEnter (const juce::MouseEvent& event)
{
    if (!heardFirst (0, event))
        return;

    Clickable<JSComboBoxModel>::Handler::mouseEnter (event);
    // The fill depends on the pointer being over the box, so entering and leaving both need a
    // repaint.
    repaint();
}

void JSComboBoxControl::mouseExit (const juce::MouseEvent& event)
{
    if (!heardFirst (1, event))
        return;

    Clickable<JSComboBoxModel>::Handler::mouseExit (event);
    repaint();
}

void JSComboBoxControl::mouseDown (const juce::MouseEvent& event)
{
    if (!heardFirst (2, event))
        return;

    // Runs before the right-press test, so the click handler hears both kinds of press.
    Clickable<JSComboBoxModel>::Handler::mouseDown (event);

    // A right press is the MIDI learn menu's, never the pop-up's.
    if (event.mods.isPopupMenu())
    {
        CanMIDILearn<JSComboBoxModel>::Ui::offerLearnMenu();
        return;
    }

    // JUCE expects a component to be on screen when it takes the keyboard focus.
    if (isShowing())
        grabKeyboardFocus();

    // The base class opens the pop-up, so it must not be reached for a press already handled
    // above.
    juce::ComboBox::mouseDown (event);
}

void JSComboBoxControl::mouseUp (const juce::MouseEvent& event)
{
    if (!heardFirst (3, event))
        return;

    Clickable<JSComboBoxModel>::Handler::mouseUp (event);
    juce::ComboBox::mouseUp (event);
}

bool JSComboBoxControl::hitTest (int x, int y)
{
    // The play edition uses JUCE's own test and leaves the mask out.
    if (UiModelBase::isPlayEdition())
        return juce::Component::hitTest (x, y);

    return hitTestWithMask (x, y);
}

//==============================================================================
juce::Label* JSComboBoxControl::createComboBoxTextBox (juce::ComboBox&)
{
    // The box's own label keeps the full menu text the toolkit selects by; it stays hidden and
    // a second label shows the text without its path.
    auto* own = new juce::Label(); // the box takes ownership
    own->setVisible (false);

    // JUCE may ask for a label more than once; assigning here destroys the earlier display label,
    // so no pointer to it should be kept elsewhere.
    displayLabel = std::make_unique<juce::Label>();
    // Lets presses on the text fall through to the box, which opens the pop-up.
    displayLabel->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*displayLabel);
    return own;
}

// Shared by the hidden and the visible label so that both keep the same geometry and font. A box
// of 100 × 24 gives a label at (1, 3), 90 wide and 22 high.
void JSComboBoxControl::applyLabelLook (juce::Label& target) const
{
    const auto settings = comboModel.getSettings();
    const auto& p = settings.padding;
    target.setBounds (1, 3, getWidth() - 10, getHeight() - 2);
    target.setBorderSize (juce::BorderSize<int> (p.top, p.left, p.bottom, p.right));
    target.setFont (*HasFont<JSComboBoxModel>::Listener::font);
    target.setColour (juce::Label::textColourId, HasFont<JSComboBoxModel>::Listener::textColour);
    target.setJustificationType (HasFont<JSComboBoxModel>::Listener::justification);
    target.setMinimumHorizontalScale ((float)labelMinimumHorizontalScale);
}

void JSComboBoxControl::positionComboBoxText (juce::ComboBox&, juce::Label& ownLabel)
{
    // The toolkit shows its label again whenever it makes one; only the display label shows.
    applyLabelLook (ownLabel);
    ownLabel.setVisible (false);

    if (displayLabel != nullptr)
    {
        applyLabelLook (*displayLabel);
        // A newly made display label starts empty, so its text is taken again from the box's own
        // label.
        displayLabel->setText (displayTextFor (ownLabel.getText()), juce::dontSendNotification);
    }
}

void JSComboBoxControl::drawComboBox (juce::Graphics& g, int width, int height, bool buttonDown, int buttonX,
                                      int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    auto fill = HasBackground<JSComboBoxModel>::Listener::backgroundColour;

    // An open pop-up wins over hovering, so the clicked colour stays while the pointer is over the
    // box.
    if (isPopupActive())
        fill = backgroundClickedColour;
    else if (isMouseOver (true))
        fill = backgroundHoverColour;

    g.setColour (fill);
    g.fillRoundedRectangle (0.0f, 0.0f, (float)width, (float)height,
                            (float)comboModel.HasBackground::getBackgroundValues().cornerRadius);

    if (arrowIcon != nullptr)
    {
        // Without a pressed image the normal one stays in use while the button is down.
        auto* shown = buttonDown && arrowIconPressed != nullptr ? arrowIconPressed : arrowIcon;
        // The area comes from the normal arrow even when the pressed one is drawn, so the arrow
        // keeps its size and place. imageSize has halved a retina width, so it is doubled again to
        // pass image pixels along with the retina flag.
        const auto area = ComboBoxLook::arrowImageArea (width, height, imageSize (*arrowIcon).x * (arrowIcon->retina ? 2 : 1),
                                                        arrowIcon->retina, HasFont<JSComboBoxModel>::Listener::justification.getFlags());
        shown->drawable->drawWithin (g, area.toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
        return;
    }

    if (g.getClipBounds().isEmpty())
        return;

    const auto bx = (float)buttonX, by = (float)buttonY, bw = (float)buttonW, bh = (float)buttonH;
    juce::Path arrows;
    // Two triangles pointing up and down. In a 20 × 20 button at the origin the upper one has its
    // tip at (10, 5) and its base at y = 9 from x = 6 to 14; the lower one mirrors it about y =
    // 10.
    arrows.addTriangle (bx + 0.5f * bw, by + 0.25f * bh, bx + 0.7f * bw, by + 0.45f * bh, bx + 0.3f * bw, by + 0.45f * bh);
    arrows.addTriangle (bx + 0.5f * bw, by + 0.75f * bh, bx + 0.7f * bw, by + 0.55f * bh, bx + 0.3f * bw, by + 0.55f * bh);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (box.isEnabled() ? 1.0f : 0.3f));
    g.fillPath (arrows);
}

//==============================================================================
void JSComboBoxControl::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                   int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    const auto size =
        ComboBoxLook::idealItemSize (text, isSeparator, standardMenuItemHeight, getWidth(), getPopupMenuFont());
    idealWidth = size.x;
    idealHeight = size.y;
}

void JSComboBoxControl::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // When sub-menus have a style of their own, one window background cannot suit both looks, so
    // it stays transparent and drawPopupMenuItem fills behind each item. The corner radius applies
    // only in the other case.
    if (styleSubmenu)
    {
        g.fillAll (juce::Colour (0x00FFFFFFu));
        return;
    }

    g.setColour (popupLook.background);
    g.fillRoundedRectangle (0.0f, 0.0f, (float)width, (float)height, (float)popupLook.style.cornerRadius);
}

void JSComboBoxControl::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String&, const juce::Drawable*,
                                           const juce::Colour*)
{
    const auto shown = displayTextFor (text);

    // The marker is searched for in the full menu text, because the display text has already lost
    // its path.
    if (styleSubmenu && text.contains (subItemMarker))
    {
        g.setColour (subPopupLook.background);
        g.fillRect (g.getClipBounds());
        drawItemInStyle (g, subPopupLook, true, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, shown);
        return;
    }

    if (styleSubmenu)
    {
        g.setColour (popupLook.background);
        g.fillRect (g.getClipBounds());
    }

    drawItemInStyle (g, popupLook, false, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, shown);
}

// Draws one item in layers: background, tick, text, then the sub-menu arrow. The state tests are
// ordered, with ticked before highlighted before inactive, so a ticked item keeps its ticked
// colours even when it is inactive.
void JSComboBoxControl::drawItemInStyle (juce::Graphics& g, const PopupLook& look, bool subMenuStyle,
                                         juce::Rectangle<int> area, bool isSeparator, bool isActive,
                                         bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& shown)
{
    // Only the size of the area is used; everything below is placed from (0, 0), so the graphics
    // origin must be the item's top left corner.
    const auto w = area.getWidth(), h = area.getHeight();
    const auto& style = look.style;

    // In the sub-menu style a separator does not stop here but goes on through the ordinary item
    // drawing, text included.
    if (isSeparator && !subMenuStyle)
    {
        g.setColour (look.background);
        g.fillRect (g.getClipBounds());
        g.setColour (look.separator);
        g.fillRect (ComboBoxLook::separatorLine (w, h, style.separatorPadding, style.separatorHeight));
        return;
    }

    auto colour = look.itemText;

    if (isTicked)
    {
        g.setColour (isHighlighted ? look.itemHighlightedBackground : look.itemSelectedBackground);
        g.fillRect (g.getClipBounds());
        colour = isHighlighted ? look.itemHighlightedText : look.itemSelectedText;

        // A ticked sub-menu entry of the sub-menu style shows its colours but no checkmark.
        if (!(subMenuStyle && hasSubMenu))
        {
            const auto padding = juce::Point<int> (style.checkmarkPadding.left, style.checkmarkPadding.top);

            if (auto* image = isHighlighted ? look.checkmarkHighlighted : look.checkmark)
            {
                const auto size = imageSize (*image);
                const auto x = ComboBoxLook::checkmarkImageX (w, size.x, look.justification, look.checkmarkOnRight,
                                                              padding.x);
                // Centred, then moved down by the top padding: a height of 24, an image of 12 and
                // a padding of 2 give y = 8.
                const auto y = padding.y + h / 2 - size.y / 2;
                image->drawable->drawWithin (g, juce::Rectangle<int> (x, y, size.x, size.y).toFloat(),
                                             juce::RectanglePlacement::stretchToFit, 1.0f);
            }
            else if (!g.getClipBounds().isEmpty())
            {
                const auto square =
                    ComboBoxLook::tickSquare (w, h, look.justification, look.checkmarkOnRight, padding).toFloat();
                auto tick = getTickShape (1.0f);
                g.setColour (colour);
                g.fillPath (tick, tick.getTransformToScaleToFit (square, true));
            }
        }
    }
    else if (isHighlighted && !isSeparator)
    {
        g.setColour (look.itemHighlightedBackground);
        g.fillRect (0, 0, w, h);
        colour = look.itemHighlightedText;
    }
    else if (!isActive)
    {
        colour = juce::Colour (ComboBoxLook::inactiveTextArgb);
    }

    const auto& p = style.padding;
    // This colour also serves the arrow drawn at the end when there is no sub-menu image.
    g.setColour (colour);
    g.setFont (look.font);
    g.drawFittedText (shown, ComboBoxLook::itemTextArea (w, h, juce::BorderSize<int> (p.top, p.left, p.bottom, p.right)),
                      juce::Justification (look.justification), 1);

    // An inactive item gets no arrow, since its sub-menu cannot be opened.
    if (!hasSubMenu || !isActive)
        return;

    if (auto* image = isHighlighted ? look.submenuSelectionHighlighted : look.submenuSelection)
    {
        const auto size = imageSize (*image);
        // Leaves 10 pixels to the right of the image: an item 200 wide with an image 8 wide puts
        // it at x = 182.
        image->drawable->drawWithin (g, juce::Rectangle<int> (w - size.x - 10, h / 2 - size.y / 2, size.x, size.y).toFloat(),
                                     juce::RectanglePlacement::stretchToFit, 1.0f);
        return;
    }

    // Fallback arrow sized from the font. With an ascent of 15, a is 9; in an item of 200 × 24 the
    // triangle's upright side stands at x = 190 from y = 7.5 to 16.5, with the tip at (195.4, 12).
    const auto a = 0.6f * getPopupMenuFont().getAscent();
    const auto r = juce::Rectangle<int> (0, 0, w, h).reduced (1).toFloat();
    const auto x = r.getRight() - juce::jmin ((float)(int)a, r.getWidth());
    const auto m = r.getY() + r.getHeight() / 2.0f;
    juce::Path mark;
    mark.addTriangle (x, m - a / 2.0f, x, m + a / 2.0f, x + 0.6f * a, m);
    g.fillPath (mark);
}
