/*
 * Builds, lays out and runs the two kinds of card in the favourites sidebar, one for a collection
 * and one for a pack. New data comes in through setRow() or setPack(), which compare it with what
 * is shown; only a real change remakes the child parts, and resized() then places them. Presses on
 * the parts travel up to the card, which turns them into link messages, menus or drags. The row or
 * pack id and the selection must be stored before the parts are made, since the parts are built
 * from them. Services come from a shared SystemContext, and each pointer in it is checked for null
 * before use.
 */
#include "sv_collection_cards.h"

#include "sv_favourites_sidebar.h"

#include <browser/sv_browser_actions.h>
#include <browser/sv_custom_url_handler.h>
#include <collections/sv_advanced_product_database.h>
#include <collections/sv_collections.h>
#include <collections/sv_pack_favourites.h>
#include <database/local_sample_database.h>
#include <network/sv_url.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <store/sv_product_images.h>
#include <store/sv_store_text.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>
#include <ui/sv_listbox_mouse_enter_handler.h>

namespace collectioncards
{

// Keeps layout sums from going negative when a card is smaller than its margins. A new card is
// laid out while still 0 wide: its cover width comes to 0 - 20 = -20, which becomes 0 here.
int floorAtZero (int value) noexcept
{
    return juce::jmax (0, value);
}

/** Hands a press, drag or release to the component's parent, in the parent's coordinates. */
template <typename Call> void passToParent (juce::Component& child, const juce::MouseEvent& e, Call call)
{
    // The event is converted first because the parent reads positions in its own space. A part
    // with no parent drops the event. The call comes last, so nothing here touches the child after
    // a handler that may have deleted it.
    if (auto* parent = child.getParentComponent())
        call (*parent, e.getEventRelativeTo (parent));
}

// Both kinds of card open their page through this one route. Without a message manager the click
// has no effect.
void postLink (const SystemContext& context, const juce::String& address)
{
    if (context.messageManager != nullptr)
        context.messageManager->post<InternalLinkMessage> (SvURL (address));
}
} // namespace collectioncards

//==============================================================================
void CollectionViewSubcomponent::mouseDown (const juce::MouseEvent& e)
{
    collectioncards::passToParent (*this, e,
                                   [] (juce::Component& p, const juce::MouseEvent& m) { p.mouseDown (m); });
}

void CollectionViewSubcomponent::mouseDrag (const juce::MouseEvent& e)
{
    collectioncards::passToParent (*this, e,
                                   [] (juce::Component& p, const juce::MouseEvent& m) { p.mouseDrag (m); });
}

void CollectionViewSubcomponent::mouseUp (const juce::MouseEvent& e)
{
    collectioncards::passToParent (*this, e,
                                   [] (juce::Component& p, const juce::MouseEvent& m) { p.mouseUp (m); });
}

// Unlike the other mouse events, a double click stops here and is not handed to the card, so a
// part without a callback ignores it.
void CollectionViewSubcomponent::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick();
}

//==============================================================================
TextView::TextView (const juce::String& textToShow, bool isSelected, const juce::Font& fontToUse,
                    bool isSingleLine, int justificationFlags)
    : selected (isSelected), text (textToShow), font (fontToUse), singleLine (isSingleLine),
      justification (justificationFlags)
{
}

void TextView::setSelected (bool shouldBeSelected)
{
    if (selected != shouldBeSelected)
    {
        selected = shouldBeSelected;
        repaint();
    }
}

// The choice follows the line mode, not the role of the text, so the item count and a pack's
// label, both single-line, are drawn in the heading colours as well.
juce::Colour TextView::getTextColour() const
{
    if (singleLine)
        return selected ? SvColours::collectionsSidebarSelectedItemHeadingText
                        : SvColours::collectionsSidebarUnselectedItemHeadingText;

    return selected ? SvColours::collectionsSidebarSelectedItemText
                    : SvColours::collectionsSidebarUnselectedItemText;
}

// Both paint branches use this area, and the wrapped text is also measured against its width. A
// piece 196 wide draws into 176; one narrower than 20 gets an empty area, not a negative one.
juce::Rectangle<int> TextView::getTextArea (int width, int height)
{
    return {0, 0, juce::jmax (0, width - 20), juce::jmax (0, height)};
}

namespace collectioncards
{
// Shared by measuring and drawing, so that a text breaks at the same words in both. The width is
// held at 1 or more, so an empty piece still gives a valid layout.
juce::TextLayout layOut (const juce::String& text, const juce::Font& font, juce::Colour colour,
                         int justification, int width)
{
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification (justification));
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (text, font, colour);

    juce::TextLayout layout;
    layout.createLayout (attributed, (float)juce::jmax (1, width));
    return layout;
}
} // namespace collectioncards

juce::String TextView::cutToLines (const juce::String& text, const juce::Font& font, int justification,
                                   int width, int maxLines)
{
    // The colour has no influence on where lines break, so any will do for measuring.
    const auto layout = collectioncards::layOut (text, font, juce::Colours::white, justification, width);

    if (layout.getNumLines() <= maxLines)
        return text;

    // Lines count from 0, so getLine (maxLines) is the first one that does not fit; it exists
    // because the count was checked above. If the fourth line starts at character 120, the first
    // 116 are kept and "..." makes 119, which stays short of the old fourth line. A start below 4
    // leaves only the dots.
    const auto nextLineStart = layout.getLine (maxLines).stringRange.getStart();
    return text.substring (0, juce::jmax (0, nextLineStart - 4)) + "...";
}

void TextView::paint (juce::Graphics& g)
{
    const auto area = getTextArea (getWidth(), getHeight());
    const auto colour = getTextColour();

    if (singleLine)
    {
        g.setColour (colour);
        g.setFont (font);
        g.drawText (text, area, juce::Justification (justification), true);
        return;
    }

    // The cut is worked out again at every paint, because it depends on the current width. The
    // shortened text is then laid out afresh at that same width.
    const auto shown = cutToLines (text, font, justification, area.getWidth());
    collectioncards::layOut (shown, font, colour, justification, area.getWidth()).draw (g, area.toFloat());
}

//==============================================================================
CollectionImageComponent::CollectionImageComponent (std::unique_ptr<juce::Component> coverToShow)
    : cover (std::move (coverToShow))
{
    if (cover != nullptr)
    {
        // The cover lets clicks fall through to this holder, which forwards them to the card and
        // answers double clicks. If the cover took the mouse itself, neither would happen over the
        // image.
        cover->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*cover);
    }
}

CollectionImageComponent::~CollectionImageComponent() = default;

void CollectionImageComponent::resized()
{
    if (cover != nullptr)
        cover->setBounds (getLocalBounds());
}

//==============================================================================
FirstTagComponent::FirstTagComponent (const SystemContext& contextToUse, const SvCollectionRow& rowToShow)
    : context (contextToUse), tagLookAndFeel (contextToUse.tagLookAndFeel), row (rowToShow),
      tag (rowToShow.tags.empty() ? juce::Uuid::null() : rowToShow.tags.front())
{
    // With the mouse switched off, events over the tag reach the card directly, so this class
    // needs no forwarding of its own.
    setInterceptsMouseClicks (false, false);
}

// CollectionView::resized() asks for this width before placing the tag. The 20 matches the
// greatest height that layout gives its bottom row.
int FirstTagComponent::getPreferredWidth() const
{
    return tagLookAndFeel != nullptr ? juce::jmax (0, tagLookAndFeel->getTagTextWidth (tag, 20, false)) : 0;
}

void FirstTagComponent::paint (juce::Graphics& g)
{
    if (tagLookAndFeel == nullptr)
        return;

    const auto bounds = getLocalBounds().toFloat();
    tagLookAndFeel->drawTag (g, bounds, bounds, tag, false, 0, false, false);
}

//==============================================================================
CollectionView::CollectionView (FavouriteCollectionsView& ownerView, const SystemContext& contextToUse,
                                const SvCollectionRow& rowToShow, bool isSelected)
    : owner (ownerView), context (contextToUse)
{
    setRow (rowToShow, isSelected);
}

CollectionView::~CollectionView() = default;

// The stored row is replaced only together with the parts, and the menu is made from that stored
// row. That is why the visibility counts here although no part draws it: without it the menu would
// go on offering "Make public" for a collection that is already public. A null forceRefreshId
// means no targeted reload and matches no row.
bool CollectionView::needsRebuild (const SvCollectionRow& shown, const SvCollectionRow& next,
                                   const juce::Uuid& forceRefreshId)
{
    return next.id != shown.id || next.name != shown.name || next.description != shown.description ||
           next.imageUrl.get() != shown.imageUrl.get() || next.tags != shown.tags ||
           next.shared != shown.shared || (!forceRefreshId.isNull() && forceRefreshId == next.id);
}

// Selection is handled first and separately, so that moving the selection only recolours the
// existing texts. A rebuild that follows then creates its texts with the new selection.
void CollectionView::setRow (const SvCollectionRow& newRow, bool isSelected)
{
    if (isSelected != selected)
    {
        selected = isSelected;

        // The texts may be null: the constructor comes through here before any part exists, and
        // the count is missing when there is no collection database to read.
        for (auto* text : {title.get(), description.get(), count.get()})
            if (text != nullptr)
                text->setSelected (selected);

        repaint();
    }

    // The built flag forces the first build, as a new card's row could equal the default one and
    // would then look unchanged.
    if (!built || needsRebuild (row, newRow, owner.getForceRefreshId()))
        rebuild (newRow);
}

// Replaces all parts with new ones made from the row. Assigning to each unique_ptr deletes the old
// part, and a JUCE component leaves its parent when it is deleted, so no explicit removal is
// needed. Pointers obtained earlier from getTitle() and the similar getters are invalid after
// this.
void CollectionView::rebuild (const SvCollectionRow& newRow)
{
    built = true;
    row = newRow;
    const auto editable = isEditable (row);
    const auto id = row.id;
    juce::Component::SafePointer<CollectionView> safeThis (this);

    // The callback holds a safe pointer to the card and its own copy of the id, and looks the
    // helper up only when it runs. The modes are those of the menu: 0 as for "Edit...", 3 as for
    // "Edit image...".
    auto editDialog = [safeThis, id] (int mode)
    {
        if (safeThis != nullptr)
            if (auto* utils = safeThis->context.getCollectionsUtils())
                utils->showEditDialog (id, mode);
    };

    std::unique_ptr<juce::Component> image;

    if (context.productDatabase != nullptr)
        image =
            ProductImages::createCoverImage (AdvancedProductDatabase::Record (row), *context.productDatabase);

    // The holder is made even when there is no image, so the cover's area still accepts a double
    // click for editing.
    cover = std::make_unique<CollectionImageComponent> (std::move (image));
    addAndMakeVisible (*cover);

    if (editable)
        cover->onDoubleClick = [editDialog] { editDialog (3); };

    title = std::make_unique<TextView> (row.name, selected, collectionsHeadingFont ("Bold", 16.0f),
                                        true, juce::Justification::centredLeft);
    addAndMakeVisible (*title);

    if (editable)
        title->onDoubleClick = [editDialog] { editDialog (0); };

    description = std::make_unique<TextView> (stripMarkup (row.description), selected, juce::Font (13.0f),
                                              false, juce::Justification::topLeft);
    addAndMakeVisible (*description);

    // A recycled card may still hold the tag of its previous collection, so an empty tag list has
    // to remove the part; otherwise the old tag would stay on view.
    if (row.tags.empty())
    {
        firstTag.reset();
    }
    else
    {
        firstTag = std::make_unique<FirstTagComponent> (context, row);
        addAndMakeVisible (*firstTag);
    }

    // The first row of a collection's database is its root, not an item. A database that cannot
    // be opened shows no count rather than a made-up one.
    count.reset();

    if (context.collections != nullptr)
    {
        // The lease lasts only for this block. The count is turned into text inside it, so the
        // card keeps no pointer to the database afterwards.
        SvCollections::CollectionDatabaseLease lease (*context.collections, row.id);

        if (auto* database = lease.getDatabase())
        {
            // A database of 13 rows is shown as "12 items".
            const auto items = database->getItemCount() - 1;
            count = std::make_unique<TextView> (juce::String (items) + " items", selected,
                                                collectionsHeadingFont ("Medium", 12.0f), true,
                                                juce::Justification::bottomLeft);
            addAndMakeVisible (*count);
        }
    }

    // The new parts have no bounds yet, and the card's own size may not have changed, in which
    // case JUCE would not call resized() by itself.
    resized();
    repaint();
}

// Lays out the cover on the left and a text column beside it: title on top, description in the
// middle, count and tag along the bottom. It runs during construction and with some parts missing,
// hence the null checks. For a card of 300 x 100 the cover is 75 x 75 at (20, 15) and the column
// is 196 x 79 at (104, 15).
void CollectionView::resized()
{
    using collectioncards::floorAtZero;
    const auto width = getWidth(), height = getHeight();
    const auto m = horizontalMargin, v = verticalMargin;
    // The right edge of the cover, 95 on a card wide enough and the card's width on a narrower
    // one. The text column starts 9 pixels after it.
    const auto e = juce::jmin (width, m + 85);

    if (cover != nullptr)
    {
        cover->setBounds (m + 10, v + 10, floorAtZero (e - (m + 10)), floorAtZero ((height - (v + 10)) - 10));
        cover->setVisible (true);
    }

    const juce::Rectangle<int> column (e + 9, v + 10, floorAtZero (width - (e + 9)),
                                       floorAtZero ((height - (v + 10)) - 6));
    // Height is given out in order of importance: the title takes up to 15, the bottom row up to
    // 20 of what remains, and the description gets the rest. In a column of 79 that is 15, 20 and,
    // after 3 pixels of gaps, 41.
    const auto titleHeight = juce::jmin (column.getHeight(), 15);
    const auto bottomHeight = floorAtZero (juce::jmin (column.getHeight() - titleHeight, 20));

    if (title != nullptr)
        title->setBounds (column.withHeight (titleHeight));

    if (description != nullptr)
        description->setBounds (column.getX(), column.getY() + titleHeight + 2,
                                floorAtZero (column.getWidth() - 21),
                                floorAtZero (((column.getHeight() - titleHeight - bottomHeight) - 2) - 1));

    const auto usableWidth = floorAtZero (column.getWidth() - 20);
    const auto bottomY = column.getBottom() - bottomHeight;
    auto tagWidth = 0;

    if (firstTag != nullptr)
    {
        // The tag is served first and the count gets what is left, so the two never overlap. With
        // 176 usable pixels and a tag of 50, the count is 126 wide and the tag starts where it
        // ends. A tag wider than the row is clipped to it and leaves the count no width.
        tagWidth = juce::jmin (firstTag->getPreferredWidth(), usableWidth);
        firstTag->setBounds (column.getX() + usableWidth - tagWidth, bottomY, tagWidth, bottomHeight);
    }

    if (count != nullptr)
        count->setBounds (column.getX(), bottomY, usableWidth - tagWidth, bottomHeight);
}

juce::Colour CollectionView::getDragOverColour (juce::Colour cardColour)
{
    const auto r = cardColour.getFloatRed(), g = cardColour.getFloatGreen(), b = cardColour.getFloatBlue();
    // A weighted brightness from 0 to 1, as the three weights add up to 1. Pure green gives about
    // 0.83 and is darkened, pure blue gives about 0.26 and is lightened, so the highlight stands
    // out on either.
    const auto brightness = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
    const auto overlay = brightness >= 0.5f ? juce::Colours::black : juce::Colours::white;
    return cardColour.overlaidWith (overlay.withAlpha (0.2f));
}

void CollectionView::paint (juce::Graphics& g)
{
    using collectioncards::floorAtZero;
    const auto width = getWidth(), height = getHeight();
    // The whole area is filled first, because the rounded card leaves the corners, the sides and
    // the 5 pixels above it uncovered.
    g.fillAll (SvColours::sidebarHeadingBg);

    auto card = selected ? SvColours::collectionsSidebarSelectedItemBg
                         : SvColours::collectionsSidebarUnselectedItemBg;

    if (dragOver)
        card = getDragOverColour (card);

    g.setColour (card);
    g.fillRoundedRectangle (juce::Rectangle<int> (horizontalMargin, verticalMargin,
                                                  floorAtZero (width - 2 * horizontalMargin),
                                                  floorAtZero (height - verticalMargin))
                                .toFloat(),
                            5.0f);

    // The insertion bars are painted after the card so that it cannot cover them. The upper one
    // lies in the free margin above the card, the lower one over the card's last two pixel rows.
    g.setColour (SvColours::collectionsSidebarSelectedItemText);

    if (insertAbove)
        g.fillRoundedRectangle (juce::Rectangle<int> (10, 0, floorAtZero (width - 20), 2).toFloat(), 2.0f);

    if (insertBelow)
        g.fillRoundedRectangle (juce::Rectangle<int> (10, height - 2, floorAtZero (width - 20), 2).toFloat(),
                                2.0f);
}

//==============================================================================
void CollectionView::mouseDown (const juce::MouseEvent& e)
{
    // The parent's handler runs first and may change the list, deleting this card on the way. The
    // safe pointer must therefore be tested before any member is used again.
    juce::Component::SafePointer<CollectionView> safeThis (this);
    collectioncards::passToParent (*this, e,
                                   [] (juce::Component& p, const juce::MouseEvent& m) { p.mouseDown (m); });

    if (safeThis == nullptr || !e.mods.isPopupMenu())
        return;

    // The menu is asynchronous, so this returns before a choice is made. The deletion check closes
    // the menu if the card goes away while it is open.
    createMenu().showMenuAsync (juce::PopupMenu::Options()
                                    .withTargetScreenArea (getScreenBounds())
                                    .withStandardItemHeight (21)
                                    .withDeletionCheck (*this));
}

void CollectionView::mouseDrag (const juce::MouseEvent& e)
{
    // A drag sends many of these events, but the container must be asked to start only once per
    // gesture. Small movements within JUCE's click tolerance do not count as a drag.
    if (!e.mouseWasDraggedSinceMouseDown() || dragStarted)
        return;

    dragStarted = true;

    // The description string is how a drop target recognises the drag, and the card passed as
    // source is what getDropIndexFor() later casts back to find the dragged row.
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        container->startDragging (dragDescription, this, juce::ScaledImage(), false);
}

void CollectionView::mouseUp (const juce::MouseEvent& e)
{
    // The release that ends a drag must not open the collection too. Resetting the flag here also
    // makes the card ready for its next drag.
    if (dragStarted)
    {
        dragStarted = false;
        return;
    }

    if (!e.mods.isPopupMenu())
        openCollection();
}

void CollectionView::openCollection()
{
    collectioncards::postLink (context, "sonivault://collection/" + row.id.toDashedString());
}

//==============================================================================
std::vector<CollectionView::MenuEntry> CollectionView::getMenuEntries (const SvCollectionRow& row)
{
    // The groups depend on ownership and visibility. The user's own private collection gives Open,
    // the three editing commands and "Make public"; a followed public one gives Open, "Remove" and
    // "Copy share link". The favourites list is owned but not editable, so it gets neither the
    // editing commands nor "Remove".
    const auto editable = isEditable (row);
    std::vector<MenuEntry> entries{{Command::open, "Open"}, {Command::separator, {}}};

    if (editable)
    {
        entries.push_back ({Command::edit, "Edit..."});
        entries.push_back ({Command::editImage, "Edit image..."});
        entries.push_back ({Command::remove, "Delete"});
    }

    if (!row.owned)
        entries.push_back ({Command::unfollow, "Remove"});

    entries.push_back ({Command::separator, {}});

    if (editable && row.shared != SvCollectionRow::curatedVisibility)
        entries.push_back ({Command::toggleShared, row.shared == SvCollectionRow::publicVisibility
                                                       ? "Make private"
                                                       : "Make public"});

    if (row.shared == SvCollectionRow::publicVisibility || row.shared == SvCollectionRow::curatedVisibility)
        entries.push_back ({Command::copyShareLink, "Copy share link"});

    return entries;
}

juce::PopupMenu CollectionView::createMenu()
{
    juce::PopupMenu menu;
    juce::Component::SafePointer<CollectionView> safeThis (this);
    // The commands work on a copy of the id, so they still apply to the collection the menu was
    // opened for if the card is given another row meanwhile.
    const auto id = row.id;
    const SystemContext* services = &context;

    // Each action finds the helper again when it runs: the browser may have gone meanwhile.
    auto withUtils = [services] (auto action)
    {
        return [services, action]
        {
            if (auto* utils = services->getCollectionsUtils())
                action (*utils);
        };
    };

    for (const auto& entry : getMenuEntries (row))
    {
        switch (entry.command)
        {
            case Command::separator:
                // Two separators can follow each other, as for a private favourites list, where
                // the middle group is empty. JUCE merges neighbouring separators and hides one at
                // the end, so the entries need no special case.
                menu.addSeparator();
                break;
            case Command::open:
                menu.addItem (entry.text,
                              [safeThis]
                              {
                                  if (safeThis != nullptr)
                                      safeThis->openCollection();
                              });
                break;
            case Command::edit:
                menu.addItem (entry.text,
                              withUtils ([id] (CollectionsUtils& u) { u.showEditDialog (id, 0); }));
                break;
            case Command::editImage:
                menu.addItem (entry.text,
                              withUtils ([id] (CollectionsUtils& u) { u.showEditDialog (id, 3); }));
                break;
            case Command::remove:
                menu.addItem (entry.text,
                              withUtils ([id] (CollectionsUtils& u) { u.confirmAndDeleteCollection (id); }));
                break;
            case Command::unfollow:
                menu.addItem (entry.text,
                              withUtils ([id] (CollectionsUtils& u) { u.setFollowing (id, false); }));
                break;
            case Command::toggleShared:
                menu.addItem (entry.text, withUtils ([id] (CollectionsUtils& u) { u.toggleShared (id); }));
                break;
            case Command::copyShareLink:
                menu.addItem (entry.text, withUtils ([id] (CollectionsUtils& u) { u.copySharingLink (id); }));
                break;
        }
    }

    return menu;
}

//==============================================================================
int CollectionView::getDropIndex (int targetIndex, int draggedIndex, int y, int height) noexcept
{
    // The result counts positions as if the dragged card had already been taken out, which moves
    // every card after it up by one. With card 1 dragged onto card 3 at height 80, y = 20 gives 2
    // and y = 60 gives 3. With card 5 dragged onto card 3, the same positions give 3 and 4.
    auto target = draggedIndex <= targetIndex ? targetIndex - 1 : targetIndex;

    if (y > height / 2)
        ++target;

    return target;
}

bool CollectionView::isInterestedInDragSource (const SourceDetails& details)
{
    const auto kind = details.description.toString();
    return kind == itemsDragDescription || kind == dragDescription;
}

void CollectionView::itemDragEnter (const SourceDetails& details)
{
    // Samples go into the collection as a whole, so the entire card is highlighted; a dragged card
    // needs a position, so it gets an insertion bar instead.
    const auto kind = details.description.toString();

    if (kind == itemsDragDescription)
    {
        dragOver = true;
        repaint();
    }
    else if (kind == dragDescription)
    {
        updateDropIndicator (details);
    }
}

void CollectionView::itemDragMove (const SourceDetails& details)
{
    // Only the insertion bar depends on where the mouse is over the card. The highlight for
    // samples was set on entry and stays until the drag leaves or drops.
    if (details.description.toString() == dragDescription)
        updateDropIndicator (details);
}

void CollectionView::itemDragExit (const SourceDetails&)
{
    clearDragState();
}

int CollectionView::getDropIndexFor (const SourceDetails& details) const
{
    // A source that is gone or is not a card counts as index 0. Rows are looked up in the owner on
    // each call, so the indices follow the list's present order.
    auto* source = dynamic_cast<CollectionView*> (details.sourceComponent.get());
    const auto dragged = source != nullptr ? owner.indexOfRow (source->getRow()) : 0;
    return getDropIndex (owner.indexOfRow (row), dragged, details.localPosition.y, getHeight());
}

void CollectionView::updateDropIndicator (const SourceDetails& details)
{
    auto* source = dynamic_cast<CollectionView*> (details.sourceComponent.get());
    const auto draggedIndex = source != nullptr ? owner.indexOfRow (source->getRow()) : 0;
    const auto target = getDropIndexFor (details);
    const auto here = owner.indexOfRow (row);

    // No bar is shown where a drop would change nothing. Card 2 held over the upper half of card 3
    // gives target 2, its own place; so does card 4 over the lower half of card 3, with target 4.
    if (source == this || target == draggedIndex)
    {
        insertAbove = insertBelow = dragOver = false;
    }
    else
    {
        // The bar shows where the card lands: below this one over its lower half, whichever way
        // the card came (compared with the target index alone, a card dragged down onto the
        // lower half would show the top bar yet land below).
        insertBelow = draggedIndex <= here ? target >= here : target > here;
        insertAbove = !insertBelow;
    }

    repaint();
}

void CollectionView::itemDropped (const SourceDetails& details)
{
    const auto kind = details.description.toString();
    // Adding samples or moving a row may make the owner refresh its list and delete this card, so
    // the safe pointer is tested before the drag state is touched.
    juce::Component::SafePointer<CollectionView> safeThis (this);

    if (kind == itemsDragDescription)
    {
        if (auto* utils = context.getCollectionsUtils())
            utils->addSelectionToCollection (SvCollectionRow (row), true);
    }
    else if (kind == dragDescription)
    {
        auto* source = dynamic_cast<CollectionView*> (details.sourceComponent.get());

        if (source != nullptr && source != this)
        {
            // This is a copy, not a reference into the source card, whose row may be replaced
            // while the list is being reordered.
            const auto moved = source->getRow();
            owner.moveRow (moved, getDropIndexFor (details));
        }
    }

    // JUCE may send no itemDragExit() after a drop, so the highlight and the bars have to be
    // cleared here as well.
    if (safeThis != nullptr)
        clearDragState();
}

void CollectionView::clearDragState()
{
    insertAbove = insertBelow = dragOver = false;
    repaint();
}

//==============================================================================
RemoveFromFavouritesComponent::RemoveFromFavouritesComponent (const SystemContext& contextToUse, int pack,
                                                              bool isSelected)
    : context (contextToUse), packId (pack), selectedAtCreation (isSelected)
{
}

void RemoveFromFavouritesComponent::paint (juce::Graphics& g)
{
    // The circle takes the largest square that fits, centred along the longer side. At 18 x 17
    // that is a circle of 17 at x = 0.5, with the cross running from (4.5, 4) to (13.5, 13). Below
    // 8 pixels the cross shrinks to a point instead of turning inside out.
    const auto w = (float)getWidth(), h = (float)getHeight();
    const auto side = w > h ? h : w;
    const auto x = w > h ? (w - h) / 2.0f : 0.0f;
    const auto y = w > h ? 0.0f : (h - w) / 2.0f;

    g.setColour (SvColours::collectionsSidebarUnfavouritePackButtonBackground);
    g.fillEllipse (x, y, side, side);

    const auto length = juce::jmax (0.0f, side - 8.0f);
    g.setColour (SvColours::collectionsSidebarUnfavouritePackButtonLine);
    g.drawLine (x + 4.0f, y + 4.0f, x + 4.0f + length, y + 4.0f + length, 2.0f);
    g.drawLine (x + 4.0f, y + 4.0f + length, x + 4.0f + length, y + 4.0f, 2.0f);
}

// The press is not forwarded to the card, which would otherwise open the pack as well. Nothing is
// read after the call, as removing the favourite may lead to this component's deletion.
void RemoveFromFavouritesComponent::mouseDown (const juce::MouseEvent&)
{
    if (context.packFavourites != nullptr)
        context.packFavourites->removeFavourite (packId);
}

//==============================================================================
FavPackView::FavPackView (const SystemContext& contextToUse, juce::Component& packsList, int pack,
                          bool isSelected)
    : context (contextToUse)
{
    mouseEnterHandler = std::make_unique<ListboxMouseEnterHandler> (
        packsList, *this, [this] { setHovered (true); }, [this] { setHovered (false); });
    packId = pack;
    selected = isSelected;
    // Called directly rather than through setPack(), which would skip the build for an id equal to
    // the member's default of 0.
    rebuild();
}

FavPackView::~FavPackView()
{
    // The mouse handler goes first: its callbacks lead through setHovered() to resized(), which
    // uses the parts released below.
    mouseEnterHandler.reset();
    cover.reset();
    removeButton.reset();
    label.reset();
    title.reset();
}

// Showing or hiding the cross is done in resized(), so a change of hover only has to ask for a new
// layout.
void FavPackView::setHovered (bool isOver)
{
    if (hover != isOver)
    {
        hover = isOver;
        resized();
    }
}

void FavPackView::setPack (int newPackId, bool isSelected)
{
    if (isSelected != selected)
    {
        selected = isSelected;

        for (auto* text : {title.get(), label.get()})
            if (text != nullptr)
                text->setSelected (selected);

        repaint();
    }

    // The parts were made for one pack, the remove button even with a constant id, so another pack
    // needs new ones. The same id leaves everything as it is, including the loaded cover.
    if (newPackId != packId)
    {
        packId = newPackId;
        rebuild();
    }
}

void FavPackView::rebuild()
{
    // The record serves both the cover and the texts. Without a product database it holds only the
    // id, so the card appears with empty texts and no cover.
    AdvancedProductDatabase::Record record;
    record.productId = packId;

    if (context.productDatabase != nullptr)
    {
        const ProductInfo product (packId, *context.productDatabase);
        record.title = product.getProductTitle();
        record.description = product.getDescription();
        record.mainGenre = product.getMainGenre();
        record.labelName = product.getLabelName();
        record.labelId = product.getLabelId();

        cover = ProductImages::createCoverImage (record, *context.productDatabase);
    }
    else
    {
        cover.reset();
    }

    if (cover != nullptr)
    {
        // Unlike a collection's cover, this one has no holder around it, so clicks on the image go
        // straight to the card.
        cover->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*cover);
    }

    title = std::make_unique<TextView> (record.title, selected, collectionsHeadingFont ("Bold", 16.0f),
                                        true, juce::Justification::centredLeft);
    addAndMakeVisible (*title);
    label = std::make_unique<TextView> (stripMarkup (record.labelName), selected,
                                        collectionsHeadingFont ("SemiBold", 13.0f), true,
                                        juce::Justification::bottomLeft);
    addAndMakeVisible (*label);
    removeButton = std::make_unique<RemoveFromFavouritesComponent> (context, packId, selected);
    // Added without being shown, since resized() decides its visibility from the hover state.
    // Being added last also keeps it in front of the other parts.
    addChildComponent (*removeButton);

    resized();
    repaint();
}

void FavPackView::resized()
{
    using collectioncards::floorAtZero;
    const auto width = getWidth(), height = getHeight();
    const auto m = horizontalMargin, v = verticalMargin;
    const auto e = juce::jmin (width, m + 85);

    if (cover != nullptr)
    {
        cover->setBounds (m + 10, v + 10, floorAtZero (e - (m + 10)), floorAtZero ((height - (v + 10)) - 10));
        cover->setVisible (true);
    }

    // The strip for the cross is reserved whether or not it is visible, so the texts do not shift
    // when the mouse comes and goes. On a card 300 wide the strip is 39, the text column 151, and
    // the cross 18 wide at x = 261.
    const auto removeColumn = floorAtZero (juce::jmin (width - e, 39));
    const juce::Rectangle<int> column (e + 9, v + 10, floorAtZero ((width - e - removeColumn - 9) - 6),
                                       floorAtZero ((height - (v + 10)) - 8));
    const auto titleHeight = juce::jmin (column.getHeight(), 15);

    if (title != nullptr)
        title->setBounds (column.withHeight (titleHeight));

    if (label != nullptr)
        label->setBounds (column.getX(), column.getY() + titleHeight + 8,
                          floorAtZero (column.getWidth() - 21),
                          floorAtZero ((column.getHeight() - titleHeight - 8) - 3));

    if (removeButton != nullptr)
    {
        // The cross ends at y = 30, or at the card's bottom if that is higher, which gives it a
        // height of 17 on a card of normal size.
        removeButton->setBounds (width - removeColumn, 13, floorAtZero (removeColumn - 21),
                                 floorAtZero (juce::jmin (height, 30) - 13));
        removeButton->setVisible (hover);
    }
}

void FavPackView::paint (juce::Graphics& g)
{
    using collectioncards::floorAtZero;
    g.fillAll (SvColours::sidebarHeadingBg);
    g.setColour (selected ? SvColours::collectionsSidebarSelectedItemBg
                          : SvColours::collectionsSidebarUnselectedItemBg);
    g.fillRoundedRectangle (juce::Rectangle<int> (horizontalMargin, verticalMargin,
                                                  floorAtZero (getWidth() - 2 * horizontalMargin),
                                                  floorAtZero (getHeight() - verticalMargin))
                                .toFloat(),
                            5.0f);
}

void FavPackView::mouseDown (const juce::MouseEvent& e)
{
    // As with the collection card, the parent's handler may delete this card, so the weak
    // reference is checked before going on.
    juce::WeakReference<FavPackView> safeThis (this);
    collectioncards::passToParent (*this, e,
                                   [] (juce::Component& p, const juce::MouseEvent& m) { p.mouseDown (m); });

    if (safeThis == nullptr)
        return;

    // A pack opens on the press itself, not on the release: these cards start no drag that would
    // have to be told apart from a click.
    if (!e.mods.isRightButtonDown())
    {
        openPack();
        return;
    }

    createMenu().showMenuAsync (juce::PopupMenu::Options()
                                    .withTargetScreenArea (getScreenBounds())
                                    .withStandardItemHeight (21)
                                    .withDeletionCheck (*this));
}

juce::PopupMenu FavPackView::createMenu()
{
    juce::PopupMenu menu;
    // The entries run later, when the card may be gone; they then do nothing.
    juce::WeakReference<FavPackView> safeThis (this);
    menu.addItem ("Show content",
                  [safeThis]
                  {
                      if (safeThis != nullptr)
                          safeThis->openPack();
                  });
    menu.addItem ("Remove From Favourites",
                  [safeThis]
                  {
                      if (safeThis != nullptr)
                          safeThis->removeFromFavourites();
                  });
    return menu;
}

void FavPackView::openPack()
{
    collectioncards::postLink (context, "sonivault://product/" + juce::String (packId));
}

void FavPackView::removeFromFavourites()
{
    if (context.packFavourites != nullptr)
        context.packFavourites->removeFavourite (packId);
}

//==============================================================================
juce::Font collectionsHeadingFont (const char* style, float height)
{
    // The shared holder is kept until the function returns, so it exists while the embedded face
    // is looked up.
    const juce::SharedResourcePointer<MontserratFontHolder> faces;
    const juce::Font named ("Montserrat", style, height);

    if (auto face = findEmbeddedTypeface (named))
        return juce::Font (face).withHeight (height);

    // Without an embedded face the font is asked for by name, and JUCE picks a substitute if the
    // system does not have it.
    return named;
}
