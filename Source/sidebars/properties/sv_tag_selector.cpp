/*
 * Keeps a row of closable tag chips, a plus sign and a completion editor in step with a tag state
 * holder and the tag catalogue. Edits go round in a loop: Return or a close button changes the
 * holder, and the holder's call to tagStatesChanged builds new chips from its states. Catalogue
 * changes only set a flag, which the next async update turns into new name lists. Both paths share
 * allNames, offeredNames and nameIndex, which have to agree for a typed name to lead to its tag. A
 * call into the holder can replace chips and editor midway, so pointers to them must not be kept
 * across it.
 */
#include "sv_tag_selector.h"

#include <database/local_sample_database_schema.h>
#include <foundation/sv_log_event.h>
#include <sync/sv_undoable_tag_edits.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>

namespace
{
/** The chips' order: the look-and-feel's order of their tags. */
struct TagSelectorChipOrder
{
    static int compareElements (const svsdk::TagComponentWithCloseButton* a,
                                const svsdk::TagComponentWithCloseButton* b)
    {
        return svsdk::TagComponentWithCloseButton::compareElements (a, b);
    }
};

// Falls back to the default bold face at the same height when the embedded one is not found.
juce::Font tagSelectorFont (const char* style, float height)
{
    // The embedded face is not known to the system by name, so it is handed to the font directly.
    if (auto face = findEmbeddedTypeface (juce::Font ("Montserrat", style, height)))
        return juce::Font (face).withHeight (height);

    return juce::Font (height, juce::Font::bold);
}

/** Blanks, tabs and line ends at both ends go. */
juce::String trimTagName (const juce::String& text)
{
    // Blanks inside the name stay: "  Deep Kick \n" becomes "Deep Kick".
    return text.trimCharactersAtStart (" \t\r\n").trimCharactersAtEnd (" \t\r\n");
}

constexpr int tagSelectorPlusSignWidth = 25;
constexpr int tagSelectorChipExtraWidth = 18; // the close button, less the overlap
constexpr int tagSelectorDescendantDepth = 10;
} // namespace

// Tags directly below these two are left out of the name lists by rebuildNames, and createTag
// refuses both as parents.
const juce::Uuid SamplePropertiesTagSelector2::rootTag = SpecialUuids::tagTreeRoot;
const juce::Uuid SamplePropertiesTagSelector2::systemCategory = SpecialUuids::tagTreeSystemLocation;

//==============================================================================
SamplePropertiesTagSelector2::PlusSign::PlusSign()
{
    // Clicks on the sign reach the selector behind it, whose mouseDown opens the editor.
    setInterceptsMouseClicks (false, false);
}

void SamplePropertiesTagSelector2::PlusSign::paint (juce::Graphics& g)
{
    // Leaves 5 pixels free on each side and centres a square cross in the rest. At 25 x 20, w is
    // 15, h is 10, side is 10 and offset is 2.5, so the upright runs at x = 12.5 from y = 5 to 15.
    const auto w = juce::jmax (getWidth() - 10, 0);
    const auto h = juce::jmax (getHeight() - 10, 0);
    const auto side = (float)juce::jmin (h, w);
    const auto offset = ((float)w - side) / 2.0f;

    g.setColour (juce::Colour (0xff85d6ff));
    g.drawLine (offset + 5.0f + side / 2.0f, 5.0f, offset + 5.0f + side / 2.0f, side + 5.0f, 1.0f);
    g.drawLine (offset + 5.0f, 5.0f + side / 2.0f, offset + 5.0f + side, 5.0f + side / 2.0f, 1.0f);
}

//==============================================================================
SamplePropertiesTagSelector2::SamplePropertiesTagSelector2 (const SystemContext& servicesToUse,
                                                            svsdk::TagLookAndFeel& lookAndFeelToUse,
                                                            svsdk::TagStateHolder& holderToEdit,
                                                            const juce::Uuid& categoryToShow,
                                                            const juce::Uuid& parentOfNewTags)
    : services (servicesToUse),
      tagLookAndFeel (lookAndFeelToUse),
      holder (holderToEdit),
      category (categoryToShow),
      creationParent (parentOfNewTags)
{
    setName ("Current Tags");

    // The prompt is given its colour together with its text, so it has to be set again when the
    // colours change.
    if (services.messageManager != nullptr)
        coloursChangedHandler = std::make_unique<SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<3>>> (
            *services.messageManager, [this] { setPrompt(); });

    // The names come before the editor, because createEditor hands offeredNames to it as its
    // candidates.
    rebuildNames();
    triggerAsyncUpdate();
    createEditor();
    holder.addListener (this);

    if (services.tagManager != nullptr)
        services.tagManager->addListener (this);

    addAndMakeVisible (plusSign);
}

SamplePropertiesTagSelector2::~SamplePropertiesTagSelector2()
{
    // No async update or listener call may arrive once the members start to go, so these are ended
    // before anything is deleted.
    cancelPendingUpdate();
    holder.removeListener (this);

    if (services.tagManager != nullptr)
        services.tagManager->removeListener (this);

    editor.reset();

    for (auto* chip : chips)
        chip->removeListener (this);

    chips.clear();
}

//==============================================================================
void SamplePropertiesTagSelector2::createEditor()
{
    // reset() sets the pointer to null before it deletes the editor, so a listener call made
    // during the deletion finds no editor; the callbacks that use it test for that.
    editor.reset(); // the old one goes first: it may have a popup open
    editor = std::make_unique<ZTypeaheadEditor> (tagLookAndFeel);

    editor->getProperties().set ("alternative_background", "1");
    setPrompt();
    editor->setRowPainter (
        [safeThis = juce::Component::SafePointer<SamplePropertiesTagSelector2> (this)] (
            juce::Graphics& g, int width, int height, const juce::String& row, bool highlighted)
        {
            // The safe pointer turns null with the selector, so a row painted after that is
            // skipped.
            if (safeThis != nullptr)
                safeThis->paintRow (g, width, height, row, highlighted);
        });
    addAndMakeVisible (*editor);

    editor->setColour (juce::TextEditor::textColourId, SvColours::propertiesFg);
    editor->setColour (juce::CaretComponent::caretColourId, SvColours::propertiesFg);
    editor->setColour (juce::TextEditor::backgroundColourId, SvColours::propertiesBg);
    editor->setColour (juce::TextEditor::focusedOutlineColourId, SvColours::propertiesBg);
    editor->setColour (juce::TextEditor::outlineColourId, SvColours::propertiesBg);

    editor->addListener (this);
    editor->addKeyListener (this);
    editor->setIndents (0, 0);
    triggerAsyncUpdate();
    editor->setCandidates (offeredNames);

    editor->setVisible (false);
    // Creating is followed by a simulated Return, so that one path, textEditorReturnKeyPressed,
    // applies new and existing tags alike. For " Kick " the tag "Kick" is made, the editor gets
    // exactly that text without a change message, and Return then looks it up.
    editor->setCreateAction (
        [this] (const juce::String& text)
        {
            const auto name = trimTagName (text);
            createTag (name);

            if (editor != nullptr)
            {
                editor->setText (name, false);
                editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            }
        });
    // Makes the same tests as createTag on the same trimmed text. A name counts as taken if a tag
    // anywhere in the catalogue has it, not just one in this category.
    editor->setCanCreate (
        [this] (const juce::String& text)
        {
            const auto name = trimTagName (text);
            return name.isNotEmpty() && !isNameTaken (name);
        });
    editor->setPopupWidth (popupWidth);
}

void SamplePropertiesTagSelector2::showEditor()
{
    if (editor == nullptr)
        createEditor();

    editor->setVisible (true);
    editor->toFront (false);

    // JUCE expects a component to be on screen when it takes the focus.
    if (isShowing())
        editor->grabKeyboardFocus();

    // The editor's bounds depend on its visibility, so the layout runs after setVisible; it also
    // hides the plus sign.
    resized();
}

void SamplePropertiesTagSelector2::setPrompt()
{
    if (editor != nullptr)
        editor->setTextToShowWhenEmpty ("add tag...", SvColours::propertiesFg.withAlpha ((juce::uint8)0x80));
}

void SamplePropertiesTagSelector2::setShowPlusSign (bool shouldShow)
{
    // Only noted here; the next layout shows or hides the sign.
    plusSignEnabled = shouldShow;
}

//==============================================================================
void SamplePropertiesTagSelector2::paintRow (juce::Graphics& g, int width, int height, const juce::String& row,
                                             bool highlighted)
{
    if (row.startsWith (ZTypeaheadEditor::createRowPrefix))
    {
        auto fill = SvColours::propertiesSidebarNewTagMenuItemBg;

        // The cap keeps the brightness in range: 0.5 becomes 0.55, while 0.95 would give 1.045 and
        // stops at 1.
        if (highlighted)
            fill = fill.withBrightness (juce::jmin (1.0f, fill.getBrightness() * 1.1f));

        g.setColour (fill);
        g.fillRect (0, 0, width, height);
        g.setColour (juce::Colours::black);
        g.setFont (tagSelectorFont ("Semibold", 13.0f));
        g.drawText (row, 0, 0, width, height, juce::Justification::centred, true);
        return;
    }

    g.setColour (highlighted ? SvColours::propertiesSelectedRowBg : SvColours::propertiesBg);
    g.fillRect (0, 0, width, height);

    // Rows carry only a name; the tag comes from nameIndex, whose keys are the exact spellings. A
    // name that is not there leaves just the row's background.
    const auto found = nameIndex.find (row);

    if (found == nameIndex.end())
        return;

    const auto chipWidth = juce::jmin (tagLookAndFeel.getTagTextWidth (found->second, height, false), width);
    const auto chip = juce::Rectangle<int> (0, 0, juce::jmax (chipWidth, 0), height).toFloat();
    tagLookAndFeel.drawTag (g, chip, chip, found->second, false, svsdk::TagStateHolder::includedState, false,
                            false);
}

//==============================================================================
int SamplePropertiesTagSelector2::layoutTags (int width)
{
    TagSelectorChipOrder order;
    // New chips are appended in the holder's order, so they are sorted here before being placed.
    // This also makes chips.getLast() the last chip on screen, which the delete key relies on.
    chips.sort (order, true);

    int x = gap, y = gap;

    for (auto* chip : chips)
    {
        if (!chip->isVisible())
            continue;

        const auto w = tagLookAndFeel.getTagTextWidth (chip->getTag(), chipHeight, false) + tagSelectorChipExtraWidth;

        // A chip that would cross the right edge starts a new row, unless it is already first in
        // its row: one wider than the selector would otherwise leave an empty row above it. With
        // width 100 and chips of 40, 40 and 30, the first two sit at x = 4 and 48; the third would
        // end at 122 and goes to x = 4, y = 28.
        if (x + w > width && x != gap)
        {
            x = gap;
            y += chipHeight + gap;
        }

        chip->setBounds (x, y, w, chipHeight);
        x += w + gap;
    }

    // The sign wraps like a chip. The editor starts from the same spot, so it too moves to the new
    // row.
    if (x + tagSelectorPlusSignWidth > width && x != gap)
    {
        x = gap;
        y += chipHeight + gap;
    }

    plusSign.setBounds (x, y, tagSelectorPlusSignWidth, chipHeight);

    const bool editorShown = editor != nullptr && editor->isVisible();

    if (plusSignEnabled && !editorShown)
    {
        plusSign.setVisible (true);
    }
    else
    {
        plusSign.setVisible (false);

        if (editor != nullptr)
        {
            const auto ex = x + 7;
            const auto ey = y - 1;
            // The box ends 4 pixels before the selector's right and bottom edges: at width 100 and
            // x = 38, ex is 45 and the width 92 - 45 + 4 = 51, up to 96. The height comes from the
            // selector's present height, not from the one about to be returned.
            editor->setBounds (ex, ey, juce::jmax (0, juce::jmax (0, getWidth() - 8) - ex + 4),
                               juce::jmax (0, juce::jmax (0, getHeight() - 8) - ey + 4));
        }
    }

    return y + chipHeight + gap;
}

void SamplePropertiesTagSelector2::resized()
{
    layoutTags (getWidth());
}

void SamplePropertiesTagSelector2::setHeightFromLayout()
{
    // A changed height makes setBounds call resized(), which lays out again and fits the editor to
    // the new height. The width stays the same, so the second pass needs the same height and the
    // calls end there.
    setBounds (getX(), getY(), getWidth(), layoutTags (getWidth()));
}

void SamplePropertiesTagSelector2::handleAsyncUpdate()
{
    // The flag is cleared before the rebuild, so a change reported meanwhile sets it again and
    // gets its own update. Updates triggered for chips alone find it false and only do the layout.
    if (namesOutOfDate.exchange (false))
        rebuildNames();

    setHeightFromLayout();
}

//==============================================================================
void SamplePropertiesTagSelector2::mouseDown (const juce::MouseEvent&)
{
    showEditor();
}

void SamplePropertiesTagSelector2::mouseUp (const juce::MouseEvent&)
{
    if (editor == nullptr)
        createEditor();
}

void SamplePropertiesTagSelector2::textEditorTextChanged (juce::TextEditor&)
{
    setHeightFromLayout();
}

void SamplePropertiesTagSelector2::textEditorReturnKeyPressed (juce::TextEditor&)
{
    if (editor == nullptr)
        return;

    const auto text = editor->getText();

    if (text.isEmpty())
    {
        editor->setVisible (false);
        resized();
        return;
    }

    // The search ignores letter case but nameIndex does not, so the listed spelling is used as the
    // key: typing "kick" finds "Kick" and looks up "Kick".
    const auto index = allNames.indexOf (text, true);

    if (index < 0)
        return; // not a tag of this category: the text stays for the user to correct

    const auto found = nameIndex.find (allNames[index]);

    // A tag that only some items have passes this test too and is raised to the included state;
    // one already included causes no call to the holder.
    if (found != nameIndex.end() && holder.getTagState (found->second) != svsdk::TagStateHolder::includedState)
        holder.setTagState (found->second, svsdk::TagStateHolder::includedState);

    // The holder's listeners may have rebuilt this selector's editor meanwhile.
    if (editor != nullptr)
    {
        editor->clear();
        editor->setVisible (false);
    }

    resized();
}

void SamplePropertiesTagSelector2::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    // The editor calls its listeners with a guard against its own deletion, so it may go here.
    createEditor();
    setHeightFromLayout();
}

void SamplePropertiesTagSelector2::textEditorFocusLost (juce::TextEditor&)
{
    // Text that has been typed keeps the editor open when the focus moves elsewhere.
    if (editor != nullptr && editor->getText().isEmpty())
    {
        editor->setVisible (false);
        resized();
    }
}

bool SamplePropertiesTagSelector2::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    // With text in the editor the key is left to it, so backspace deletes characters first and
    // reaches the chips only when none are left.
    if (editor == nullptr || originatingComponent != editor.get() || editor->getText().isNotEmpty())
        return false;

    const auto mods = key.getModifiers();

    if (key.getKeyCode() != juce::KeyPress::backspaceKey || mods.isShiftDown() || mods.isCtrlDown() ||
        mods.isAltDown())
        return false;

    if (chips.isEmpty() || !deleteKeyRemovesTags)
        return false;

    tagCloseButtonClicked (chips.getLast());
    return true;
}

//==============================================================================
void SamplePropertiesTagSelector2::tagsChanged()
{
    // The flag is set before the trigger, so the update that follows is sure to see it.
    namesOutOfDate = true;
    triggerAsyncUpdate();
}

void SamplePropertiesTagSelector2::rebuildNames()
{
    if (services.tagManager == nullptr)
        return;

    juce::StringArray names;
    nameIndex.clear();

    for (const auto& tag : services.tagManager->getDescendantTags (category, tagSelectorDescendantDepth))
    {
        const auto parent = services.tagManager->getTag (tag).parentId;

        // Children of the root or the system location are not offered as tags to add.
        if (parent == rootTag || parent == systemCategory)
            continue;

        const auto name = tagLookAndFeel.getTagName (tag, false);
        names.add (name);
        nameIndex[name] = tag;
    }

    // Natural order compares numbers by value: "Loop 2" comes before "Loop 10".
    std::sort (names.begin(), names.end(),
               [] (const juce::String& a, const juce::String& b) { return a.compareNatural (b) < 0; });

    allNames = names;
    offeredNames = names;

    // Only tags every item has are not offered: a tag some items have can still be added to all.
    for (auto* chip : chips)
        if (chip->getState() == svsdk::TagStateHolder::includedState)
            offeredNames.removeString (chip->getTagName());

    if (editor != nullptr)
        editor->setCandidates (offeredNames);

    // A renamed tag needs another width: laid out once the look-and-feel has forgotten the old.
    for (auto* chip : chips)
        chip->repaint();
}

void SamplePropertiesTagSelector2::tagStatesChanged()
{
    if (editor != nullptr)
    {
        editor->clear();
        editor->setVisible (false);
    }

    if (!isShowing())
        return;

    const auto states = holder.toValueTree();

    for (auto* chip : chips)
        chip->removeListener (this);

    chips.clear();
    // Starts again from the full list; addTag then takes out the name of each included tag.
    offeredNames = allNames;

    if (editor != nullptr)
        editor->setCandidates (allNames);

    triggerAsyncUpdate();

    for (const auto& node : states)
    {
        const juce::Uuid tag (node.getProperty ("uuid").toString());
        const int state = node.getProperty ("state");

        if (state != svsdk::TagStateHolder::noState)
            addTag (tag, state);
    }

    // Places the new chips at once within the present height; the pending async update then
    // adjusts the height. Several triggers before it runs lead to one callback.
    resized();
}

void SamplePropertiesTagSelector2::addTag (const juce::Uuid& tag, int state)
{
    // The holder may carry tags of other categories; those get no chip here.
    if (services.tagManager == nullptr || !services.tagManager->isTagOrDescendantOf (tag, category))
        return;

    if (state == svsdk::TagStateHolder::includedState)
        offeredNames.removeString (tagLookAndFeel.getTagName (tag, false));

    auto* chip = chips.add (std::make_unique<svsdk::TagComponentWithCloseButton> (&tagLookAndFeel, tag, state, false));
    addAndMakeVisible (chip);
    chip->addListener (this);

    if (editor == nullptr)
        createEditor();

    editor->setCandidates (offeredNames);
    triggerAsyncUpdate();
}

void SamplePropertiesTagSelector2::tagCloseButtonClicked (svsdk::TagComponentWithCloseButton* chip)
{
    if (chip == nullptr || !chips.contains (chip))
        return;

    // The tag is copied because removeChip deletes the chip. The chip goes before the holder is
    // told, since the holder's listeners may lead to tagStatesChanged, which clears the chips
    // itself.
    const auto tag = chip->getTag();
    offeredNames.add (chip->getTagName());

    if (editor != nullptr)
        editor->setCandidates (offeredNames);

    removeChip (chip);
    holder.removeTag (tag);
}

void SamplePropertiesTagSelector2::removeChip (svsdk::TagComponentWithCloseButton* chip)
{
    // A chip may be deleted from inside its own button's call: it calls nothing after that.
    chip->removeListener (this);
    chips.removeObject (chip);
    triggerAsyncUpdate();
}

//==============================================================================
bool SamplePropertiesTagSelector2::isNameTaken (const juce::String& name) const
{
    if (services.tagManager == nullptr)
        return false;

    for (const auto& tag : services.tagManager->getAllTags())
        if (services.tagManager->getTag (tag).name.equalsIgnoreCase (name))
            return true;

    return false;
}

// These entries bridge the time until the catalogue's own message; rebuildNames then fills the
// lists afresh, so the name is not doubled.
void SamplePropertiesTagSelector2::addNameOfNewTag (const juce::String& name, const juce::Uuid& tag)
{
    // The catalogue tells its listeners of the new tag only later; the Return that follows a
    // creation must already find it, or the new tag would never reach the selection.
    allNames.add (name);
    std::sort (allNames.begin(), allNames.end(),
               [] (const juce::String& a, const juce::String& b) { return a.compareNatural (b) < 0; });
    offeredNames.add (name);
    nameIndex[name] = tag;

    if (editor != nullptr)
        editor->setCandidates (offeredNames);
}

void SamplePropertiesTagSelector2::createTag (const juce::String& text)
{
    // Trimmed here as well, since callers other than the editor may pass raw text.
    const auto name = trimTagName (text);

    if (name.isEmpty() || services.tagManager == nullptr)
        return;

    const auto parent = creationParent.isNull() ? category : creationParent;

    // Refusals are only logged: warnings, so that no message dialog interrupts the typing.
    if (parent == systemCategory || parent == rootTag)
    {
        LogEvent ({}, Criticality::warning, "cannot add tag to root or system location", "properties_sidebar_tags",
                  __LINE__)
            .post();
        return;
    }

    if (isNameTaken (name))
    {
        LogEvent ({}, Criticality::warning, "A tag with this name already exists", "properties_sidebar_tags",
                  __LINE__)
            .withAdditionalData (name)
            .post();
        return;
    }

    svsdk::SvTag tag;
    // A default-constructed juce::Uuid is a new random one, not the null uuid.
    tag.uuid = juce::Uuid();
    tag.parentId = parent;
    tag.name = name;
    tag.readOnly = false;
    tag.sortOrder = 0;
    tag.gridSortOrder = 0;
    // A new tag takes its parent's colour.
    tag.colour = services.tagManager->getTag (parent).colour;

    // Each creation is a transaction of its own, so one undo takes back one tag. The undo manager
    // owns the action passed to perform.
    undoManager.beginNewTransaction();
    undoManager.perform (new UndoableCreateTag (tag, services.serverQueue, services.tagManager));
    addNameOfNewTag (name, tag.uuid);
}
