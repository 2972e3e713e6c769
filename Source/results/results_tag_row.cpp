/*
 * Lays tag chips edge to edge in a line and ends it with a button that opens the whole set when
 * they do not all fit. setTags() compares the new entries with currentTags, so unchanged chips
 * survive, then sortChips() and resized() put the chips in place by the rule in computeLayout().
 * drawTagList() paints the same line without components and carries its own copy of the fitting
 * rule, so a change to one has to be made in the other. A click on a chip leads through a popup
 * menu to a change of the tag's state in the search query.
 */
#include "results_tag_row.h"

#include <searchbox/sv_tag_look_and_feel.h>
#include <svsdk/sv_search_query.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_icon_glyphs.h>

#include <algorithm>

namespace
{
constexpr juce::juce_wchar tagRowMoreGlyph = 0xF101;
// Caps the chip height in taller rows. The call-out row is made exactly this high, which is why
// getCallOutWidth() measures the chips at this height.
constexpr int tagRowMaxChipHeight = 20;

// Without a look-and-feel, or when it answers with a negative width, the result is 0, so that a
// chip can never move the next one to the left.
int tagRowChipWidth (svsdk::TagLookAndFeel* lookAndFeel, const juce::Uuid& tag, int height)
{
    return lookAndFeel != nullptr ? std::max (0, lookAndFeel->getTagTextWidth (tag, height, false)) : 0;
}

void tagRowDrawTag (juce::Graphics& g, svsdk::TagLookAndFeel* lookAndFeel, const TagEntry& entry,
                    juce::Rectangle<float> bounds, bool highlighted)
{
    if (lookAndFeel != nullptr)
        lookAndFeel->drawTag (g, bounds, bounds, entry.tag, highlighted, 0, false, true);
}
} // namespace

//==============================================================================
TagComponentRow::TagComponent::TagComponent (svsdk::TagLookAndFeel* lookAndFeelToUse,
                                             const TagEntry& entryToShow)
    : juce::Button ({}), tagLookAndFeel (lookAndFeelToUse), entry (entryToShow)
{
    setWantsKeyboardFocus (false);
    // Spares the clip region JUCE would otherwise set for each chip; in return paintButton() has
    // to stay inside the chip's own bounds.
    setPaintingIsUnclipped (true);
}

void TagComponentRow::TagComponent::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    tagRowDrawTag (g, tagLookAndFeel, entry, getLocalBounds().toFloat(), highlighted);
}

TagComponentRow::MoreTagsButton::MoreTagsButton() : juce::Button ({})
{
    setComponentID ("more_tags_button");
    setWantsKeyboardFocus (false);
}

void TagComponentRow::MoreTagsButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto colour = SvColours::searchRowTextFg.withAlpha (highlighted ? 0.5f : 0.1f);
    drawIconFontGlyphAtSize (g, (int)tagRowMoreGlyph, getLocalBounds().toFloat(), colour);
}

//==============================================================================
TagComponentRow::TagComponentRow (svsdk::SearchQuery* searchQueryToUse,
                                  svsdk::TagLookAndFeel* lookAndFeelToUse, const std::vector<TagEntry>& tags)
    : searchQuery (searchQueryToUse), tagLookAndFeel (lookAndFeelToUse), currentTags (tags)
{
    // Clicks beside the chips fall through to the list row beneath, while the chips and the more
    // button still get theirs.
    setInterceptsMouseClicks (false, true);

    // The caller's order is kept here; ordering by the look-and-feel happens in setTags().
    for (const auto& entry : tags)
    {
        auto* chip = chips.add (new TagComponent (tagLookAndFeel, entry));
        chip->addListener (this);
        addAndMakeVisible (chip);
    }

    moreTagsButton.addListener (this);
    // Added without being made visible: resized() shows it only when a chip had to be left out.
    addChildComponent (moreTagsButton);
    // The line is painted from a cached image, so a change that moves no component needs a
    // repaint() to show, as at the end of setTags().
    setBufferedToImage (true);
}

TagComponentRow::~TagComponentRow()
{
    moreTagsButton.removeListener (this);
}

void TagComponentRow::setTags (const std::vector<TagEntry>& tags)
{
    // With A, B, C shown and B, D given, B stays, D is fresh, and the chips of A and C are
    // deleted. A tag whose count changed is no longer equal to its old entry, so it loses its old
    // chip and gets a new one.
    std::vector<TagEntry> staying, fresh;

    for (const auto& entry : tags)
    {
        if (std::find (currentTags.begin(), currentTags.end(), entry) != currentTags.end())
            staying.push_back (entry);
        else
            fresh.push_back (entry);
    }

    for (const auto& old : currentTags)
    {
        if (std::find (staying.begin(), staying.end(), old) != staying.end())
            continue;

        for (int i = 0; i < chips.size(); ++i)
        {
            if (chips[i]->getEntry().tag == old.tag)
            {
                // Deletes the chip, whose destructor also takes it out of this component. The loop
                // has to end here because the later indices have moved; one chip goes for each
                // dropped entry.
                chips.remove (i);
                break;
            }
        }
    }

    for (const auto& entry : fresh)
    {
        auto* chip = chips.add (new TagComponent (tagLookAndFeel, entry));
        chip->addListener (this);
    }

    sortChips();
    currentTags = tags;

    // Does nothing for chips that are children already. New ones are added hidden, and resized()
    // below shows those that fit.
    for (auto* chip : chips)
        addChildComponent (chip);

    resized();
    repaint();
}

// Moves only the pointers in the array. Tags that the look-and-feel ranks equal keep their order,
// and without a look-and-feel the chips stay in the order they were added.
void TagComponentRow::sortChips()
{
    if (tagLookAndFeel == nullptr)
        return;

    std::stable_sort (chips.begin(), chips.end(),
                      [lookAndFeel = tagLookAndFeel] (const TagComponent* a, const TagComponent* b)
                      { return lookAndFeel->isTagBefore (a->getEntry().tag, b->getEntry().tag); });
}

//==============================================================================
TagComponentRow::Layout TagComponentRow::computeLayout (const std::vector<int>& chipWidths, int width,
                                                        int height)
{
    Layout layout;
    const auto t = std::max (0, std::min (height, tagRowMaxChipHeight));
    const auto top = (height - t) / 2;
    int x = 0;
    bool overflow = false;

    // Widths 40, 50 and 30 in a row 110 wide and 22 high give t = 20 and top = 1. The first two
    // chips end at 40 and 90, within the 110 - 20 they may use; the last would end at 120, so it
    // is hidden and the more button takes 90 to 110. In a row 120 wide the last chip fits exactly
    // and no button is needed.
    for (size_t i = 0; i < chipWidths.size(); ++i)
    {
        const auto w = chipWidths[i];
        const bool last = i + 1 == chipWidths.size();

        // After the first chip that does not fit, the later ones are hidden too, even narrower
        // ones, so that the line never skips a tag in the middle.
        if (overflow || (last && x + w > width) || (!last && x + w > width - t))
        {
            overflow = true;
            layout.chips.emplace_back();
            continue;
        }

        layout.chips.emplace_back (x, top, w, t);
        x += w;
    }

    if (overflow)
        layout.moreButton = {x, top, t, t};

    return layout;
}

void TagComponentRow::resized()
{
    // The same height as in computeLayout(), so that the widths measured here belong to the chips
    // as they are laid out.
    const auto t = std::min (getHeight(), tagRowMaxChipHeight);
    std::vector<int> widths;

    for (auto* chip : chips)
        widths.push_back (tagRowChipWidth (tagLookAndFeel, chip->getEntry().tag, t));

    const auto layout = computeLayout (widths, getWidth(), getHeight());

    for (int i = 0; i < chips.size(); ++i)
    {
        // computeLayout() returns one rectangle per width, in the same order, so the index is
        // valid for every chip. An empty rectangle means hidden, which also covers a chip of width
        // 0.
        const auto& bounds = layout.chips[(size_t)i];
        chips[i]->setVisible (!bounds.isEmpty());

        if (!bounds.isEmpty())
            chips[i]->setBounds (bounds);
    }

    moreTagsButton.setVisible (!layout.moreButton.isEmpty());

    if (!layout.moreButton.isEmpty())
        moreTagsButton.setBounds (layout.moreButton);
}

int TagComponentRow::getCallOutWidth() const
{
    int width = 1;

    for (auto* chip : chips)
        width += tagRowChipWidth (tagLookAndFeel, chip->getEntry().tag, tagRowMaxChipHeight);

    return width;
}

void TagComponentRow::drawTagList (juce::Graphics& g, juce::Rectangle<int> area,
                                   const std::vector<TagEntry>& tags, svsdk::TagLookAndFeel* tagLookAndFeel)
{
    if (tags.empty())
        return;

    // Restores the caller's clip region on every way out, including the early return below.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area);

    const auto t = std::max (0, std::min (area.getHeight(), tagRowMaxChipHeight));
    const auto top = area.getY() + (area.getHeight() - t) / 2;
    auto x = area.getX();

    for (const auto& entry : tags)
    {
        const auto w = tagRowChipWidth (tagLookAndFeel, entry.tag, t);
        const bool last = entry == tags.back();

        if ((!last && x + w > area.getRight() - t) || (last && x + w > area.getRight()))
        {
            drawIconFontGlyphAtSize (g, (int)tagRowMoreGlyph, juce::Rectangle<int> (x, top, t, t).toFloat(),
                                     SvColours::searchRowTextFg.withAlpha (0.1f));
            // The glyph stands where the first chip that did not fit would have begun, and nothing
            // is drawn after it. Its alpha is that of the more button without the mouse over it.
            return;
        }

        tagRowDrawTag (g, tagLookAndFeel, entry, juce::Rectangle<int> (x, top, w, t).toFloat(), false);
        x += w;
    }
}

//==============================================================================
void TagComponentRow::buttonClicked (juce::Button* button)
{
    if (button == &moreTagsButton)
    {
        showAllTagsCallOut();
        return;
    }

    if (auto* chip = dynamic_cast<TagComponent*> (button))
        showTagMenu (*chip);
}

// The menu runs asynchronously, and by the time an item is chosen the row may be gone or may show
// other tags. The actions therefore hold a safe pointer to the row and their own copy of the tag,
// and do nothing once the row is deleted.
juce::PopupMenu TagComponentRow::createTagMenu (const juce::Uuid& tag)
{
    const auto name = tagLookAndFeel != nullptr ? tagLookAndFeel->getTagName (tag, false) : juce::String();
    juce::Component::SafePointer<TagComponentRow> self (this);

    juce::PopupMenu menu;
    menu.addItem ("Search for " + name,
                  [self, tag]
                  {
                      if (self != nullptr)
                          self->searchForTag (tag);
                  });
    menu.addItem ("Exclude " + name + " from search",
                  [self, tag]
                  {
                      if (self != nullptr)
                          self->excludeTag (tag);
                  });
    return menu;
}

void TagComponentRow::showTagMenu (TagComponent& chip)
{
    // The deletion check dismisses the open menu when this row is deleted.
    createTagMenu (chip.getEntry().tag)
        .showMenuAsync (juce::PopupMenu::Options()
                            .withTargetScreenArea (chip.getScreenBounds())
                            .withStandardItemHeight (21)
                            .withDeletionCheck (*this));
}

void TagComponentRow::searchForTag (const juce::Uuid& tag)
{
    if (searchQuery != nullptr)
        searchQuery->setTagState (tag, 1);
}

void TagComponentRow::excludeTag (const juce::Uuid& tag)
{
    if (searchQuery != nullptr && searchQuery->getTagState (tag) != 3)
        searchQuery->setTagState (tag, 3);
}

void TagComponentRow::showAllTagsCallOut()
{
    // The call-out gets a row of its own with a copy of the current tags, so a later setTags() on
    // this row does not reach it. It is sized before the launch because the call-out box fits
    // itself around its content, and the box then owns it.
    auto all = std::make_unique<TagComponentRow> (searchQuery, tagLookAndFeel, currentTags);
    all->setSize (getCallOutWidth(), tagRowMaxChipHeight);
    juce::CallOutBox::launchAsynchronously (std::move (all), moreTagsButton.getScreenBounds(), nullptr);
}
