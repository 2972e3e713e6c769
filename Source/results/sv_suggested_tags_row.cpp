#include "sv_suggested_tags_row.h"

#include <browser/sv_system_context.h>
#include <help/sv_context_help.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_icon_glyphs.h>

namespace
{
constexpr float suggestedChipCornerRadius = 3.0f;
constexpr float suggestedChipFontHeight = 13.0f;
constexpr float suggestedChipHoverContrast = 0.1f;
constexpr int suggestedMoreGlyphSide = 14;
constexpr juce::juce_wchar suggestedMoreGlyph = 0xf141; // horizontal ellipsis

svsdk::TagManager* suggestedRowCatalogueOf (const PageSearchContext& context)
{
    return context.services != nullptr ? context.services->tagManager : nullptr;
}

/** Places items left to right in wrapped lines of the row's area, counting the lines. */
class SuggestedRowLineFiller
{
public:
    SuggestedRowLineFiller (int widthToUse, int heightToUse)
        : width (widthToUse), height (heightToUse), lineHeight (juce::jmin (height, SuggestedTagsRow::lineHeight))
    {
    }

    bool isLineEmpty() const noexcept { return lineEmpty; }
    int getNumLines() const noexcept { return numLines; }

    void startNewLine()
    {
        // A line below the height left is squeezed rather than dropped: the count stays true,
        // and the owner grows the row to it.
        top = juce::jmin (top + lineHeight + SuggestedTagsRow::lineGap, height);
        lineHeight = juce::jlimit (0, SuggestedTagsRow::lineHeight, height - top);
        x = 0;
        lineEmpty = true;
        ++numLines;
    }

    /** Places an item of the given width after the gap (none at the start of a line), starting a
        new line first when gap and width do not fit on a line that already holds something. The
        width is cut to the room left.
    */
    juce::Rectangle<int> place (int gap, int itemWidth)
    {
        if (!lineEmpty && x + gap + itemWidth > width)
            startNewLine();

        const auto before = lineEmpty ? 0 : gap;
        const auto left = x + before;
        const auto placedWidth = juce::jlimit (0, juce::jmax (0, width - left), itemWidth);
        x = left + placedWidth;
        lineEmpty = false;
        return {left, top, placedWidth, lineHeight};
    }

private:
    const int width, height;
    int top = 0;
    int lineHeight;
    int x = 0;
    bool lineEmpty = true;
    int numLines = 1;
};
} // namespace

//==============================================================================
SuggestedTagsRow::TagComponent::TagComponent (const juce::Uuid& tagToShow, svsdk::TagLookAndFeel& lookAndFeelToUse,
                                              std::function<void()> action)
    : juce::Button ({}), tag (tagToShow), lookAndFeel (lookAndFeelToUse), clickAction (std::move (action))
{
}

void SuggestedTagsRow::TagComponent::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    const juce::Colour background = SvColours::tagSuggestionTagBg;
    g.setColour (isMouseOver ? background.contrasting (suggestedChipHoverContrast) : background);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), suggestedChipCornerRadius);

    g.setColour (SvColours::tagSuggestionTagFg);
    g.setFont (suggestedChipFontHeight);
    g.drawText (lookAndFeel.getTagName (tag, false), getLocalBounds(), juce::Justification::centred, true);
}

void SuggestedTagsRow::TagComponent::clicked()
{
    // The action may rebuild the row and so delete this chip: run a copy.
    const auto action = clickAction;

    if (action != nullptr)
        action();
}

//==============================================================================
SuggestedTagsRow::TagComponentHeader::TagComponentHeader (juce::Colour colourToUse) : colour (colourToUse)
{
    setInterceptsMouseClicks (false, false);
}

void SuggestedTagsRow::TagComponentHeader::paint (juce::Graphics& g)
{
    g.fillAll (colour);
}

//==============================================================================
SuggestedTagsRow::MoreButton::MoreButton (std::function<void()> action)
    : juce::Button ({}), clickAction (std::move (action))
{
}

void SuggestedTagsRow::MoreButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (SvColours::tagSuggestionTagBg);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), suggestedChipCornerRadius);

    const auto glyphArea = getLocalBounds().toFloat().withSizeKeepingCentre ((float)suggestedMoreGlyphSide,
                                                                             (float)suggestedMoreGlyphSide);
    drawIconFontGlyphAtSize (g, (int)suggestedMoreGlyph, glyphArea, SvColours::tagSuggestionTagFg);
}

void SuggestedTagsRow::MoreButton::clicked()
{
    // Expanding refreshes the suggestions at once, which rebuilds the row and deletes this
    // button: run a copy.
    const auto action = clickAction;

    if (action != nullptr)
        action();
}

//==============================================================================
SuggestedTagsRow::SuggestedTagsRow (const PageSearchContext& context, svsdk::TagLookAndFeel& lookAndFeelToUse,
                                    TagSuggester& suggesterToUse)
    : query (context.query), lookAndFeel (lookAndFeelToUse), tagManager (suggestedRowCatalogueOf (context)),
      suggester (suggesterToUse), searchContext (context)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (query != nullptr && tagManager != nullptr);

    hintOffer = [] (SuggestedTagsRow& row)
    {
        if (row.searchContext.services != nullptr)
            showHelpDialogSuggestedTags (*row.searchContext.services, row);
    };

    suggester.addListener (this);
    rebuildGroups();

    if (query != nullptr)
        query->addListener (this);

    if (tagManager != nullptr)
        tagManager->addListener (this);
}

SuggestedTagsRow::~SuggestedTagsRow()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (tagManager != nullptr)
        tagManager->removeListener (this);

    cancelPendingUpdate();
    suggester.removeListener (this);

    if (query != nullptr)
        query->removeListener (this);

    groups.clear();
}

void SuggestedTagsRow::addListener (Listener* listener)
{
    listeners.add (listener);
}

void SuggestedTagsRow::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

//==============================================================================
void SuggestedTagsRow::tagSuggestionsChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD
    rebuildGroups();
}

void SuggestedTagsRow::rebuildGroups()
{
    groups.clear();

    for (const auto& tag : suggester.getSuggestedTags())
        addSuggestion (tag);

    resized();
}

void SuggestedTagsRow::addSuggestion (const juce::Uuid& tag)
{
    // Suggestions are grouped by their tag-type root (INSTRUMENT, GENRE...), not by the top of
    // the parent chain: every system category hangs below the one system tag location, so that
    // top would put every suggestion into a single group. A tag with no such root (a top-level
    // tag) makes a group of its own.
    auto root = tagManager != nullptr ? tagManager->getRootTag (tag) : juce::Uuid::null();

    if (root.isNull() && tagManager != nullptr)
    {
        const auto chain = tagManager->getParentChain (tag);

        if (!chain.empty())
            root = chain.back();
    }

    auto found = std::find_if (groups.begin(), groups.end(),
                               [&root] (const std::unique_ptr<Group>& group) { return group->root == root; });

    if (found == groups.end())
    {
        auto group = std::make_unique<Group>();
        group->root = root;

        const auto colourNumber = tagManager != nullptr && !root.isNull() && tagManager->containsTag (root)
                                      ? tagManager->getTag (root).colour.getARGB()
                                      : 0u;
        group->header = std::make_unique<TagComponentHeader> (SvTagLookAndFeel::tagColourFromNumber (colourNumber));
        addAndMakeVisible (*group->header);
        groups.push_back (std::move (group));
        found = std::prev (groups.end());
    }

    auto& group = **found;
    auto* const pageQuery = query;
    auto chip = std::make_unique<TagComponent> (tag, lookAndFeel,
                                                [pageQuery, tag]
                                                {
                                                    if (pageQuery != nullptr)
                                                        pageQuery->setTagState (tag, 1);
                                                });
    addAndMakeVisible (*chip);
    group.tags.push_back (std::move (chip));

    if (group.moreButton == nullptr && suggester.canShowMore (root))
    {
        auto& tagSuggester = suggester;
        group.moreButton = std::make_unique<MoreButton> ([&tagSuggester, root] { tagSuggester.expandRoot (root); });
        addAndMakeVisible (*group.moreButton);
    }
}

//==============================================================================
void SuggestedTagsRow::searchQueryChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // An expanded group stays open for one query only.
    suggester.setExpandedRoots ({});

    if (!hintOffered)
    {
        hintOffered = true;

        if (hintOffer != nullptr)
            hintOffer (*this);
    }
}

//==============================================================================
int SuggestedTagsRow::layOut (bool packGroups)
{
    SuggestedRowLineFiller filler (getWidth(), getHeight());
    const auto widthKey = getHeight();

    for (const auto& group : groups)
    {
        if (!packGroups && !filler.isLineEmpty())
            filler.startNewLine();

        group->header->setBounds (filler.place (groupGap, headerWidth));

        for (const auto& chip : group->tags)
            chip->setBounds (filler.place (itemGap, lookAndFeel.getTagTextWidth (chip->getTag(), widthKey, false)));

        if (group->moreButton != nullptr)
            group->moreButton->setBounds (filler.place (itemGap, moreButtonWidth));
    }

    return filler.getNumLines();
}

void SuggestedTagsRow::resized()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    auto lines = layOut (false);

    if (lines >= packedLayoutLines)
        lines = layOut (true);

    const auto changed = lines != lineCount;
    lineCount = lines;

    if (changed && notifyDepth == 0)
    {
        // An owner that resizes the row from its call lays the row out again inside it; that
        // layout keeps its count but tells nobody.
        const juce::Component::BailOutChecker checker (this);
        ++notifyDepth;
        listeners.callChecked (checker, [this, lines] (Listener& l) { l.suggestedTagsRowLinesChanged (*this, lines); });

        if (!checker.shouldBailOut())
            --notifyDepth;
    }
}

//==============================================================================
void SuggestedTagsRow::tagsChanged()
{
    // A renamed tag needs its new width; the catalogue may tell on another thread.
    triggerAsyncUpdate();
}

void SuggestedTagsRow::handleAsyncUpdate()
{
    resized();
    repaint();
}
