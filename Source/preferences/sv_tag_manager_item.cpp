/*
 * Builds the tree of tags from the view's snapshot and gives each item a row that paints the tag
 * and handles the mouse. Constructing an item constructs its subtree; the row then takes its own
 * copy of the item's record and refers back to the item weakly. A drag starts in the row's
 * mouseDrag and ends in itemDropped of the target item, which finds the row again through the
 * drag's source component and hands the view an undoable edit. Names come from the copied record,
 * while dot colours and shortcut letters are looked up at each paint, so a change message from the
 * view needs no more than a repaint. Menu actions run after the menu call has returned, so they
 * look up the query, shortcuts and items again.
 */
#include "sv_tag_manager_item.h"

#include <browser/sv_tag_shortcut_map.h>
#include <database/local_sample_database_schema.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <sync/sv_undoable_tag_edits.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>

namespace
{
// Shared by both ends of a drag: mouseDrag sends it and acceptsDrops compares against it, so a
// drag with another description is refused.
const juce::String tagDragDescription{"Tag"};

// In pixels, and the distance must exceed it: a press that wanders 10 px is still a click, at 11
// px it becomes a drag.
constexpr int dragThreshold = 10;
constexpr juce::juce_wchar dotGlyph = 0xf111;
constexpr juce::juce_wchar menuGlyph = 0xf141;
constexpr juce::juce_wchar chevronRightGlyph = 0xf105;
constexpr juce::juce_wchar chevronDownGlyph = 0xf107;
} // namespace

//==============================================================================
SvTagManagerView::Item::Item (SvTagManagerView& owner, const juce::Uuid& uuid, int depthLimit)
    : view (owner), tag (
                        [&]
                        {
                            // The member is const, so the choice between the snapshot's record and
                            // a stand-alone frame record has to be made inside the initialiser.
                            const auto found = owner.snapshot.records.find (uuid);

                            if (found != owner.snapshot.records.end())
                                return found->second;

                            svsdk::SvTag frame; // the frame tags need not be in the catalogue
                            frame.uuid = uuid;
                            // Read-only keeps the row from being dragged and greys out "Rename..."
                            // and "Delete".
                            frame.readOnly = true;
                            return frame;
                        }()),
      catalogue (owner.catalogue)
{
    // The limit drops by one per level: 2 makes children (limit 1) and grandchildren (limit 0),
    // which make none. A negative limit moves away from 0 and so does not cut the tree off.
    if (depthLimit != 0)
    {
        // The top level holds the children of both frame tags: the categories lie below the
        // system location, the user tags' parent below the top root.
        std::vector<juce::Uuid> children;

        for (const auto& parent :
             uuid == SpecialUuids::tagTreeRoot
                 ? std::vector<juce::Uuid>{SpecialUuids::tagTreeRoot, SpecialUuids::tagTreeSystemLocation}
                 : std::vector<juce::Uuid>{uuid})
        {
            const auto found = owner.snapshot.children.find (parent);

            // A parent without an entry has no children. Frame tags are skipped as rows because
            // their children are gathered directly into the top level.
            if (found != owner.snapshot.children.end())
                for (const auto& child : found->second)
                    if (!SvTagManagerView::isFrameTag (child))
                        children.push_back (child);
        }

        // Every child gathered above must have a record in the snapshot, as at() throws for a
        // missing one. The sort is stable: tags with equal sortOrder keep the order in which they
        // were gathered, those of the top root before those of the system location.
        const auto& records = owner.snapshot.records;
        std::stable_sort (children.begin(), children.end(),
                          [&records] (const juce::Uuid& a, const juce::Uuid& b)
                          { return records.at (a).sortOrder < records.at (b).sortOrder; });

        // Leaving out a child leaves out its whole subtree too, because descendants are reached
        // through its item alone.
        for (const auto& child : children)
            if (!records.at (child).hidden && owner.isTagShown (child))
                addSubItem (new Item (owner, child, depthLimit - 1)); // the item takes ownership
    }

    if (uuid == SpecialUuids::instrumentCategory)
        setOpen (true);
}

SvTagManagerView::Item::~Item() = default;

bool SvTagManagerView::Item::acceptsDrops (const juce::var& description) const
{
    // Both the hover test and the drop itself use this check, so the two cannot disagree about the
    // description.
    return !SvTagManagerView::isFrameTag (tag.uuid) && description.toString() == tagDragDescription;
}

bool SvTagManagerView::Item::mightContainSubItems()
{
    // The constructor has already made the children, so the count is final and no open button
    // appears on a tag whose children are all left out.
    return getNumSubItems() > 0;
}

juce::String SvTagManagerView::Item::getUniqueName() const
{
    // A uuid survives renaming, so the openness state still finds its item after a rebuild with a
    // new name.
    return tag.uuid.toDashedString();
}

void SvTagManagerView::Item::paintOpenCloseButton (juce::Graphics& g, const juce::Rectangle<float>& area,
                                                   juce::Colour, bool)
{
    // Shaped and placed as the look and feel's chevron, a little larger than the area's largest
    // centred square, but in the rows' own light text colour so that it shows on the dark panel.
    const auto side = juce::jmin (area.getWidth(), area.getHeight());
    g.setColour (juce::Colour (SvColours::propertiesSidebarItemText).withAlpha (0.6f));
    // The margin is added on each side: an area of 20 by 22 gives a square of 20, drawn as 24 by
    // 24, so the glyph may reach slightly outside the area.
    drawIconFontGlyph (g, isOpen() ? chevronDownGlyph : chevronRightGlyph,
                       area.withSizeKeepingCentre (side, side).expanded (2.0f));
}

std::unique_ptr<juce::Component> SvTagManagerView::Item::createItemComponent()
{
    return std::make_unique<ItemComponent> (*this, view, tag);
}

bool SvTagManagerView::Item::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    // Read-only and ancestry are not tested here, so an item may show interest in a drag whose
    // drop itemDropped then ignores.
    return acceptsDrops (details.description);
}

void SvTagManagerView::Item::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int)
{
    if (!acceptsDrops (details.description) || catalogue == nullptr)
        return;

    // The source is held weakly: it is null if a rebuild deleted the row during the drag, and the
    // cast also gives null for a source that is not a tag row.
    auto* row = dynamic_cast<ItemComponent*> (details.sourceComponent.get());

    if (row == nullptr)
        return;

    const auto dragged = row->getTag().uuid;

    if (!catalogue->containsTag (dragged))
        return;

    // The row's record is as old as the last rebuild: the catalogue's is the one to change.
    const auto current = catalogue->getTag (dragged);

    // Without the ancestry test a tag could become its own ancestor: dropping A on its child B
    // would make each the parent of the other.
    if (current.readOnly || catalogue->isTagOrDescendantOf (tag.uuid, dragged))
        return;

    // Comes before the edit because a rebuild replaces the items; nothing here touches this one
    // once performEdit has been called.
    setOpen (true);

    // The edit receives the record before and after. Only the parent differs, so the current name,
    // colour and other fields carry over.
    auto moved = current;
    moved.parentId = tag.uuid;
    view.performEdit (new UndoableUpdateTag (current, moved, view.getServerQueue(), catalogue));
}

//==============================================================================
SvTagManagerView::Item::ItemComponent::OpenMenuButton::OpenMenuButton() : juce::Button ("open menu") {}

void SvTagManagerView::Item::ItemComponent::OpenMenuButton::paintButton (juce::Graphics& g, bool isMouseOver,
                                                                         bool)
{
    const auto colour = juce::Colour (SvColours::propertiesSidebarItemText);
    g.setColour (isMouseOver ? colour.contrasting (0.1f) : colour);
    drawIconGlyph (g, menuGlyph, getLocalBounds().withSizeKeepingCentre (14, 14).toFloat(), 0);
}

//==============================================================================
SvTagManagerView::Item::ItemComponent::ItemComponent (Item& itemToShow, SvTagManagerView& owner,
                                                      const svsdk::SvTag& record)
    : view (owner), item (&itemToShow), tag (record)
{
    menuButton.setTooltip ("Add this tag to your search");
    menuButton.setTriggeredOnMouseDown (true);
    menuButton.onClick = [this] { showTagContextMenu(); };
    // Added without being made visible; the hover handler below shows it when the pointer enters.
    addChildComponent (menuButton);

    // A press on the button is a press on the row too (it selects the row).
    menuButton.addMouseListener (this, false);

    // The callbacks use menuButton, which is declared before hover and therefore destroyed after
    // it.
    hover = std::make_unique<ListboxMouseEnterHandler> (
        view, *this, [this] { menuButton.setVisible (true); }, [this] { menuButton.setVisible (false); });

    view.addChangeListener (this);
}

SvTagManagerView::Item::ItemComponent::~ItemComponent()
{
    // The view outlives its rows and would otherwise call a deleted one. The button is still alive
    // here, as members are destroyed after this body.
    view.removeChangeListener (this);
    menuButton.removeMouseListener (this);
}

void SvTagManagerView::Item::ItemComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint();
}

//==============================================================================
void SvTagManagerView::Item::ItemComponent::resized()
{
    // Example: a row of 200 by 22 with a name 60.2 px wide gives a key cap at x 179 of 20 by 20, a
    // dot area 22 wide, a name area from 22 of width 62, and a button at x 156 of width 22.
    const auto w = getWidth(), h = getHeight();
    const auto m = juce::jmin (w, h);

    keyCapArea = {w - m + 1, 1, juce::jmax (0, m - 2), juce::jmax (0, h - 2)};

    // On a narrow row the key cap square is reserved first and the dot gets the rest: at 30 by 22
    // it has 8 px, and at a width of 22 or less none.
    const auto dotSize = juce::jmax (0, juce::jmin (w - m, h));
    dotArea = {0, 0, dotSize, h};

    const auto roomForName = juce::jmax (0, w - m - dotSize);
    // Measured with the font that paint() uses; rounding up and the extra pixel keep a name that
    // fits from being shortened.
    const auto nameWidth = (int)std::ceil (font.getStringWidthFloat (tag.name)) + 1;
    nameArea = {dotSize, 0, juce::jmin (roomForName, nameWidth), h};

    // The name has priority over the button: with 156 px of room, a name area of 151 leaves the
    // button 5 px, and a longer name can leave it none.
    const auto buttonWidth = juce::jmax (0, juce::jmin (roomForName - nameArea.getWidth(), h));
    menuButton.setBounds (w - m - buttonWidth, 0, buttonWidth, h);
}

juce::Colour SvTagManagerView::Item::ItemComponent::getTextColour() const
{
    // The rows lie on the view's dark tree panel, where the properties' dark foreground cannot
    // be read: they take the text colour of the properties sidebar's dark items.
    const auto colour = juce::Colour (SvColours::propertiesSidebarItemText);

    // Passing true counts the children as well, so the row stays bright while the pointer is on
    // the menu button.
    if (!isMouseOverOrDragging (true))
        return colour;

    // Doubles the brightness up to the maximum, so 0.4 becomes 0.8 and 0.7 becomes 1.0; hue,
    // saturation and opacity stay.
    return juce::Colour::fromHSV (colour.getHue(), colour.getSaturation(),
                                  juce::jmin (1.0f, colour.getBrightness() * 2.0f), colour.getFloatAlpha());
}

void SvTagManagerView::Item::ItemComponent::paint (juce::Graphics& g)
{
    if (item == nullptr)
        return;

    const auto textColour = getTextColour();
    auto* catalogue = view.getTagCatalogue();

    // The dot follows the catalogue's current colour, which may have changed since the rebuild.
    auto dotColour = juce::Colours::white;

    // Without the tag look and feel the dot stays white. A tag that has left the catalogue falls
    // back to the colour in the row's own record.
    if (view.getTagLookAndFeel() != nullptr)
    {
        const auto colour = catalogue != nullptr && catalogue->containsTag (tag.uuid)
                                ? catalogue->getTag (tag.uuid).colour
                                : tag.colour;
        dotColour = SvTagLookAndFeel::tagColourFromNumber (colour.getARGB());
    }

    g.setColour (dotColour);
    drawIconGlyph (g, dotGlyph,
                   juce::Rectangle<int> (dotArea.getX() + (dotArea.getWidth() - 10) / 2,
                                         dotArea.getY() + (dotArea.getHeight() - 10) / 2, 10, 10)
                       .toFloat(),
                   0);

    g.setColour (textColour);
    g.setFont (font);
    g.drawText (tag.name, nameArea, juce::Justification::centredLeft, true);

    if (auto* shortcuts = view.getTagShortcuts())
    {
        const auto keyCode = shortcuts->getKeyForTag (tag.uuid).getKeyCode();

        // Any other key code, including 0, draws no key cap.
        if (keyCode >= 'A' && keyCode <= 'Z')
        {
            g.setFont (juce::Font().boldened());
            // Half-transparent fill, with the letter in black or white, whichever stands out
            // against the text colour.
            g.setColour (textColour.withAlpha ((juce::uint8)128));
            g.fillRoundedRectangle (keyCapArea.toFloat(), 1.0f);
            g.setColour (textColour.contrasting (1.0f));
            g.drawText (juce::String::charToString ((juce::juce_wchar)keyCode), keyCapArea.reduced (2),
                        juce::Justification::centred, false);
        }
    }
}

//==============================================================================
void SvTagManagerView::Item::ItemComponent::mouseDown (const juce::MouseEvent& event)
{
    if (item == nullptr)
        return;

    // Reset on the press rather than on the release, because mouseUp must still see that a drag
    // took place.
    dragging = false;
    // Presses on the menu button arrive here too. The menu is asynchronous, so the row is selected
    // before "Create tag..." can run, which relies on that selection.
    item->setSelected (true, true);

    if (event.mods.isRightButtonDown())
        showTagContextMenu();
}

void SvTagManagerView::Item::ItemComponent::mouseUp (const juce::MouseEvent& event)
{
    // JUCE still reports the released button in these modifiers, which is how a right click is
    // recognised. Releases forwarded from the menu button carry that button as eventComponent and
    // are ignored.
    const auto& mods = event.mods;

    // A release that ends a drag is no click: the tag was moved, not meant for the search.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isRightButtonDown() ||
        event.eventComponent != this || dragging)
        return;

    auto* query = view.getFollowedQuery();

    if (query == nullptr)
        return;

    query->setTagState (tag.uuid, svsdk::TagStateHolder::includedState);

    // Recorded only after a click that reached a query; "Add to search" in the menu does not set
    // it.
    if (auto* options = view.getOptions())
        options->setValue (SettingsKeys::has_opened_tag_view, true);
}

void SvTagManagerView::Item::ItemComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (tag.readOnly || dragging || event.eventComponent != this ||
        event.getDistanceFromDragStart() <= dragThreshold)
        return;

    // Starts at most one drag per press. It is set even when no drag container is found, and then
    // the release still does not count as a click.
    dragging = true;

    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
    {
        auto image = createComponentSnapshot (getLocalBounds(), true, 1.0f);
        image.multiplyAllAlphas (0.6f);
        // Puts the image exactly over the row: with the pointer at (42, 8) in the row, the image's
        // corner lies at (-42, -8) from the pointer.
        const auto offset = -event.getPosition();
        container->startDragging (tagDragDescription, this, juce::ScaledImage (image), true, &offset,
                                  &event.source);
    }
}

void SvTagManagerView::Item::ItemComponent::mouseEnter (const juce::MouseEvent&)
{
    // The text colour depends on the pointer, so entering and leaving both need a repaint.
    repaint();
}

void SvTagManagerView::Item::ItemComponent::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

//==============================================================================
juce::PopupMenu SvTagManagerView::Item::ItemComponent::createContextMenu (bool withUuidCopy) const
{
    const juce::Component::SafePointer<SvTagManagerView> owner (&view);
    const auto uuid = tag.uuid;
    const auto record = tag;
    juce::PopupMenu menu;

    // The search entries are left out when no query is followed. Their actions test again, since
    // the query may have gone while the menu was open.
    if (view.getFollowedQuery() != nullptr)
    {
        menu.addItem ("Add to search",
                      [owner, uuid]
                      {
                          if (owner != nullptr && owner->getFollowedQuery() != nullptr)
                              owner->getFollowedQuery()->setTagState (uuid,
                                                                      svsdk::TagStateHolder::includedState);
                      });
        menu.addItem (
            "Exclude from search",
            [owner, uuid]
            {
                auto* query = owner != nullptr ? owner->getFollowedQuery() : nullptr;

                // Only this tag is excluded: its ancestors keep their states.
                if (query != nullptr && query->getTagState (uuid) != svsdk::TagStateHolder::excludedState)
                    query->getTagStateHolder().setTagState (uuid, svsdk::TagStateHolder::excludedState);
            });
        menu.addSeparator();
    }

    menu.addItem ("Create tag...",
                  [owner, uuid]
                  {
                      if (owner == nullptr)
                          return;

                      // Looked up by uuid because a rebuild may have replaced the item since the
                      // menu opened.
                      if (auto* target = owner->findItem (uuid))
                          target->setOpen (true);

                      owner->createTagUnderSelection();
                  });
    menu.addSeparator();
    menu.addItem ("Rename...", !tag.readOnly, false,
                  [owner, uuid]
                  {
                      if (owner != nullptr)
                          owner->showRenameDialog (uuid);
                  });
    menu.addSeparator();
    menu.addItem ("Delete", !tag.readOnly, false,
                  [owner, record]
                  {
                      if (owner != nullptr)
                          owner->deleteTag (record);
                  });
    menu.addSeparator();

    auto* shortcuts = view.getTagShortcuts();
    // 0 matches no letter, so no entry is ticked for a tag without a shortcut.
    const auto currentKey = shortcuts != nullptr ? shortcuts->getKeyForTag (uuid).getKeyCode() : 0;
    juce::PopupMenu letters;

    for (auto letter = 'A'; letter <= 'Z'; ++letter)
        letters.addItem (juce::String::charToString (letter), true, currentKey == letter,
                         [owner, uuid, letter]
                         {
                             if (owner != nullptr && owner->getTagShortcuts() != nullptr)
                             {
                                 owner->getTagShortcuts()->setKeyForTag (uuid, 0, letter);
                                 // Repaints the view rather than the row, which may no longer
                                 // exist; the key cap is read from the shortcuts during paint.
                                 owner->repaint();
                             }
                         });

    menu.addSubMenu ("Set apply-tag shortcut", letters);

    // Searches by uuid instead of testing currentKey, so a shortcut on a key outside A to Z can be
    // removed as well.
    const auto hasShortcut = shortcuts != nullptr &&
                             std::any_of (shortcuts->getShortcuts().begin(), shortcuts->getShortcuts().end(),
                                          [&uuid] (const TagShortcut& s) { return s.tagUuid == uuid; });

    if (hasShortcut)
        menu.addItem ("Remove keyboard shortcut",
                      [owner, uuid]
                      {
                          if (owner != nullptr && owner->getTagShortcuts() != nullptr)
                          {
                              owner->getTagShortcuts()->removeTag (uuid);
                              owner->repaint();
                          }
                      });

    if (withUuidCopy)
    {
        menu.addSeparator();
        menu.addItem ("Copy uuid to clipboard",
                      [uuid] { juce::SystemClipboard::copyTextToClipboard (uuid.toDashedString()); });
    }

    return menu;
}

void SvTagManagerView::Item::ItemComponent::showTagContextMenu()
{
    // Alt is read from the current keyboard state because the menu button's onClick supplies no
    // mouse event.
    auto menu = createContextMenu (juce::ModifierKeys::getCurrentModifiers().isAltDown());
    menu.showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (this).withStandardItemHeight (21).withDeletionCheck (
            *this));
}
