#pragma once

#include <api/sv_collection_row.h>
#include <browser/sv_system_context.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class FavouriteCollectionsView;
class ListboxMouseEnterHandler;

/** The heading face (Montserrat) of the collections' cards and their sidebar, at the given style
    and height; the embedded face when it is there.
*/
juce::Font collectionsHeadingFont (const char* style, float height);

//==============================================================================
/**
    A part of a card that leaves presses, drags and releases to the card (its parent), so that
    the whole card reacts alike; a double click calls onDoubleClick when it is set.
*/
class CollectionViewSubcomponent : public juce::Component
{
public:
    CollectionViewSubcomponent() = default;
    ~CollectionViewSubcomponent() override = default;

    std::function<void()> onDoubleClick;

    /** @internal */
    void mouseDown (const juce::MouseEvent& e) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent& e) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent& e) override;
    /** @internal */
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollectionViewSubcomponent)
};

//==============================================================================
/**
    A text of a card: one line with an ellipsis, or up to three wrapped lines cut with "..." when
    the text needs more. The right 20 pixels stay free. The colours are the scheme's, read at
    every paint: the heading colours for one line, the text colours for several, each in its
    selected or unselected form.
*/
class TextView : public CollectionViewSubcomponent
{
public:
    /** @param justification  juce::Justification flags */
    TextView (const juce::String& text, bool selected, const juce::Font& font, bool singleLine,
              int justification);

    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }
    const juce::String& getText() const noexcept { return text; }
    bool isSingleLine() const noexcept { return singleLine; }
    const juce::Font& getFont() const noexcept { return font; }
    int getJustification() const noexcept { return justification; }

    /** The colour the text is drawn in now. */
    juce::Colour getTextColour() const;

    /** The area the text is drawn into for a piece of that size. */
    static juce::Rectangle<int> getTextArea (int width, int height);

    /** What a multi-line piece shows of a text at that width: the text itself when it takes at
        most maxLines lines, else the text cut 4 characters before the start of the line after
        the last one, followed by "...".
    */
    static juce::String cutToLines (const juce::String& text, const juce::Font& font, int justification,
                                    int width, int maxLines = 3);

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    bool selected;
    const juce::String text;
    const juce::Font font;
    const bool singleLine;
    const int justification;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextView)
};

//==============================================================================
/** Holds a card's cover image component, which fills it and leaves the mouse to the holder. */
class CollectionImageComponent : public CollectionViewSubcomponent
{
public:
    /** @param cover  may be null: the holder then shows nothing */
    explicit CollectionImageComponent (std::unique_ptr<juce::Component> cover);
    ~CollectionImageComponent() override;

    juce::Component* getCover() const noexcept { return cover.get(); }

    /** @internal */
    void resized() override;

private:
    std::unique_ptr<juce::Component> cover;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollectionImageComponent)
};

//==============================================================================
/** The first tag of a collection, drawn by the services' tag look and feel over its bounds. It
    leaves the mouse to the card.
*/
class FirstTagComponent : public juce::Component
{
public:
    FirstTagComponent (const SystemContext& context, const SvCollectionRow& row);

    const juce::Uuid& getTag() const noexcept { return tag; }

    /** The width the tag's pill needs at a height of 20 pixels; 0 without a tag look and feel. */
    int getPreferredWidth() const;

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    const SystemContext& context;
    SvTagLookAndFeel* const tagLookAndFeel;
    const SvCollectionRow row;
    const juce::Uuid tag;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirstTagComponent)
};

//==============================================================================
/**
    One collection card of the favourites sidebar's collections list: the cover, the name, up to
    three lines of the description, the item count and the first tag on a rounded card. A click
    opens the collection's page, a right click offers its commands, samples dropped from the
    results are added to it, and another card dropped on it moves that collection here.

    The parts are rebuilt only when what they show changed (see needsRebuild()), so that
    scrolling and reloads cost no image load and no count query. Message thread only.
*/
class CollectionView : public juce::Component, public juce::DragAndDropTarget
{
public:
    /** The drag description of a card. */
    static constexpr const char* dragDescription = "CollectionRow";

    /** The drag description of samples dragged from the results. */
    static constexpr const char* itemsDragDescription = "cloudItemSelection";

    /** The owner and the context must outlive the card. */
    CollectionView (FavouriteCollectionsView& owner, const SystemContext& context, const SvCollectionRow& row,
                    bool selected);
    ~CollectionView() override;

    /** Shows a row: the selection always, the parts only when needsRebuild() says so. */
    void setRow (const SvCollectionRow& newRow, bool isSelected);

    /** True when showing next instead of shown has to remake the parts: another id, name,
        description, cover address, tag list or visibility, or a targeted reload of the row.
    */
    static bool needsRebuild (const SvCollectionRow& shown, const SvCollectionRow& next,
                              const juce::Uuid& forceRefreshId);

    /** Asks the browser to open the collection's page ("sonivault://collection/" + dashed id). */
    void openCollection();

    /** The user's own collection, not the favourites list: the one the card offers to edit. */
    static bool isEditable (const SvCollectionRow& row) noexcept
    {
        return row.owned && !row.userFavouritesList;
    }

    //==============================================================================
    /** The commands of the card's menu. */
    enum class Command
    {
        separator,
        open,
        edit,
        editImage,
        remove,
        unfollow,
        toggleShared,
        copyShareLink
    };

    struct MenuEntry
    {
        Command command;
        juce::String text; ///< empty for a separator
    };

    /** The menu's entries for a collection, in order. */
    static std::vector<MenuEntry> getMenuEntries (const SvCollectionRow& row);

    /** The menu itself, each entry carrying its action. */
    juce::PopupMenu createMenu();

    //==============================================================================
    /** Where a dragged card goes when dropped at y on the card of index targetIndex, with the
        dragged card at draggedIndex and the card height: above the target when dragged from
        below, and one further down over the target's lower half.
    */
    static int getDropIndex (int targetIndex, int draggedIndex, int y, int height) noexcept;

    bool isDragOver() const noexcept { return dragOver; }
    bool isInsertAbove() const noexcept { return insertAbove; }
    bool isInsertBelow() const noexcept { return insertBelow; }

    /** The card colour while samples are dragged over it: 0.2 towards black for a bright
        colour, towards white for a dark one.
    */
    static juce::Colour getDragOverColour (juce::Colour cardColour);

    //==============================================================================
    const SvCollectionRow& getRow() const noexcept { return row; }
    bool isSelected() const noexcept { return selected; }
    TextView* getTitle() const noexcept { return title.get(); }
    TextView* getDescription() const noexcept { return description.get(); }

    /** Null when the collection's database could not be opened: no count is shown then. */
    TextView* getCount() const noexcept { return count.get(); }
    FirstTagComponent* getFirstTag() const noexcept { return firstTag.get(); }
    CollectionImageComponent* getCover() const noexcept { return cover.get(); }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void mouseDown (const juce::MouseEvent& e) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent& e) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent& e) override;

    /** @internal */
    bool isInterestedInDragSource (const SourceDetails& details) override;
    /** @internal */
    void itemDragEnter (const SourceDetails& details) override;
    /** @internal */
    void itemDragMove (const SourceDetails& details) override;
    /** @internal */
    void itemDragExit (const SourceDetails& details) override;
    /** @internal */
    void itemDropped (const SourceDetails& details) override;

private:
    void rebuild (const SvCollectionRow& newRow);
    void updateDropIndicator (const SourceDetails& details);
    int getDropIndexFor (const SourceDetails& details) const;
    void clearDragState();

    FavouriteCollectionsView& owner;
    const SystemContext& context;
    SvCollectionRow row;
    bool insertAbove = false, insertBelow = false, dragOver = false, selected = false;
    std::unique_ptr<TextView> title, description, count;
    std::unique_ptr<FirstTagComponent> firstTag;
    std::unique_ptr<CollectionImageComponent> cover;
    const int verticalMargin = 5, horizontalMargin = 10;
    bool dragStarted = false;
    bool built = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollectionView)
};

//==============================================================================
/** The round cross of a pack card that removes the pack from the favourites when pressed. */
class RemoveFromFavouritesComponent : public juce::Component
{
public:
    RemoveFromFavouritesComponent (const SystemContext& context, int packId, bool selected);

    int getPackId() const noexcept { return packId; }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void mouseDown (const juce::MouseEvent& e) override;

private:
    const SystemContext& context;
    const int packId;
    const bool selectedAtCreation;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemoveFromFavouritesComponent)
};

//==============================================================================
/**
    One card of the favourites sidebar's packs list: the pack's cover, title and label. A click
    opens the pack's page, a right click offers "Show content" and "Remove From Favourites", and
    while the mouse is over the card a round cross in its top right corner removes the pack.

    The parts are rebuilt only when the pack changes. Message thread only.
*/
class FavPackView : public juce::Component
{
public:
    /** @param packsList  the list that holds the card, watched for the mouse; it and the context
                          must outlive the card
    */
    FavPackView (const SystemContext& context, juce::Component& packsList, int packId, bool selected);
    ~FavPackView() override;

    /** Shows a pack: the selection always, the parts only when the pack id changed. */
    void setPack (int newPackId, bool isSelected);

    /** Asks the browser to open the pack's page ("sonivault://product/" + id). */
    void openPack();

    /** Takes the pack out of the favourites. */
    void removeFromFavourites();

    /** The right-click menu, each entry carrying its action. */
    juce::PopupMenu createMenu();

    int getPackId() const noexcept { return packId; }
    bool isSelected() const noexcept { return selected; }
    bool isHovered() const noexcept { return hover; }
    TextView* getTitle() const noexcept { return title.get(); }
    TextView* getLabel() const noexcept { return label.get(); }
    RemoveFromFavouritesComponent* getRemoveButton() const noexcept { return removeButton.get(); }
    juce::Component* getCover() const noexcept { return cover.get(); }

    /** The mouse came onto the card or left it; the card lays itself out again. */
    void setHovered (bool isOver);

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void mouseDown (const juce::MouseEvent& e) override;

private:
    void rebuild();

    const SystemContext& context;
    int packId = 0;
    bool selected = false, hover = false;
    std::unique_ptr<ListboxMouseEnterHandler> mouseEnterHandler;
    std::unique_ptr<TextView> title, label;
    std::unique_ptr<RemoveFromFavouritesComponent> removeButton;
    std::unique_ptr<juce::Component> cover;
    const int verticalMargin = 5, horizontalMargin = 10;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FavPackView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FavPackView)
};
