/*
 * Builds one toggle button per selected tag from the database's counts and keeps the buttons, the
 * search query and the layout in step. A change of the counts goes through rebuildTags() and then
 * resized(); a change of the query only updates the toggles. A click travels the other way: it
 * writes the tag to the query, clears its rivals and then tells the bar's listeners. Buttons are
 * created hidden and shown by the layout, so new buttons need a layout pass before they appear.
 */
#include "sv_tag_bar.h"

#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <svsdk/sv_tag_manager.h>
#include <ui/sv_colour_scheme.h>

#include <algorithm>
#include <cmath>

namespace
{
/** The name the catalogue gives the instrument root on the web service. */
const juce::String instrumentsName{"Instruments"};

// Rounds up so that a fraction of a pixel does not cut the text: 30.2 gives 31.
int ceilWidth (const juce::Font& font, const juce::String& text)
{
    return (int)std::ceil (font.getStringWidthFloat (text));
}

/** A tag below the instrument root; the root itself is none. */
bool isInstrumentTag (const svsdk::TagManager& catalogue, const juce::Uuid& tag)
{
    // The root is recognised by uuid or by name. containsTag() comes before getTag(), so that an
    // unknown tag is dropped without being looked up.
    if (tag == SpecialUuids::instrumentCategory || !catalogue.containsTag (tag) ||
        catalogue.getTag (tag).name == instrumentsName)
        return false;

    // The catalogue may name the root otherwise ("INSTRUMENT"): its uuid is known as well.
    return catalogue.isTagOrAncestorNamed (tag, instrumentsName) ||
           catalogue.isTagOrDescendantOf (tag, SpecialUuids::instrumentCategory);
}
} // namespace

//==============================================================================
ProductHeaderTagBar::TagBarButton::TagBarButton (const juce::String& tagName, const juce::Uuid& tag,
                                                 int itemCount)
    : juce::ToggleButton (tagName), tagId (tag), displayName (makeDisplayName (tagName)), count (itemCount),
      nameWidth ((int)(ceilWidth (getNameFont(), displayName) * 1.3)),
      countWidth (ceilWidth (getCountFont(), juce::String (itemCount)) + 5)
{
}

// Only the first letter of the whole name is raised, so "BASS GUITAR" gives "Bass guitar". An
// empty name stays empty.
juce::String ProductHeaderTagBar::TagBarButton::makeDisplayName (const juce::String& tagName)
{
    const auto lower = tagName.toLowerCase();
    return lower.substring (0, 1).toUpperCase() + lower.substring (1);
}

juce::Font ProductHeaderTagBar::TagBarButton::getNameFont()
{
    return juce::Font (11.0f);
}

juce::Font ProductHeaderTagBar::TagBarButton::getCountFont()
{
    return juce::Font (11.0f, juce::Font::bold);
}

void ProductHeaderTagBar::TagBarButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    const auto isFree = tagId == SpecialUuids::freeContent;
    auto background = isFree ? SvColours::tagFreeBg : SvColours::tagNormalBg;
    auto foreground = isFree ? SvColours::tagFreeFg : SvColours::tagNormalFg;

    // A selected button swaps the normal pair of colours, and this holds for the free-content tag
    // too: its own colours show only while it is off.
    if (getToggleState())
    {
        background = SvColours::tagNormalFg;
        foreground = SvColours::tagNormalBg;
    }

    if (isButtonDown)
        background = background.contrasting (0.5f);
    else if (isMouseOver)
        background = background.contrasting (0.1f);

    const auto w = getWidth();
    const auto h = getHeight();

    g.setColour (background);
    g.fillRoundedRectangle (1.0f, 1.0f, (float)juce::jmax (w - 2, 0), (float)juce::jmax (h - 2, 0), 3.0f);

    // At the preferred width everything fits: with a nameWidth of 52 and a countWidth of 17 the
    // button is 87 wide, the inner width is 73, the name takes 52, the gap 4 and the count the
    // last 17. In a narrower button the name is served first: at 40 wide the inner width is 26,
    // all of it goes to the name and the count gets no room.
    const auto innerWidth = juce::jmax (w - 2 * horizontalMargin, 0);
    const auto innerHeight = juce::jmax (h - 2 * verticalMargin, 0);
    const auto shownNameWidth = juce::jmin (innerWidth, nameWidth);

    g.setColour (foreground);
    g.setFont (getNameFont());
    g.drawText (displayName, horizontalMargin, verticalMargin, shownNameWidth, innerHeight,
                juce::Justification::centredLeft, true);

    const auto rest = innerWidth - shownNameWidth;
    const auto countGap = juce::jmin (rest, gap);
    g.setFont (getCountFont());
    g.drawText (juce::String (count), horizontalMargin + shownNameWidth + countGap, verticalMargin,
                rest - countGap, innerHeight, juce::Justification::centredRight, true);
}

//==============================================================================
ProductHeaderTagBar::HiddenTagsLabel::HiddenTagsLabel() : juce::Button ("...") {}

int ProductHeaderTagBar::HiddenTagsLabel::getLabelWidth()
{
    // layoutTagLine() reserves this width on the first compact line; the extra fifth keeps the
    // dots from being cut.
    return (int)(juce::Font (15.0f).getStringWidthFloat ("...") * 1.2f);
}

void ProductHeaderTagBar::HiddenTagsLabel::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (SvColours::productTitleFg);
    g.setFont (juce::Font (15.0f));
    g.drawText ("...", getLocalBounds(), juce::Justification::centredLeft, true);
}

//==============================================================================
ProductHeaderTagBar::ProductHeaderTagBar (const SystemContext& servicesToUse, Content contentToShow,
                                          bool countAudioOnly,
                                          const AdvancedProductDatabase::Record& recordCopy)
    : services (servicesToUse), content (contentToShow), audioOnly (countAudioOnly), record (recordCopy)
{
    // Without a tag painter both LEDs keep their initial black.
    if (services.tagLookAndFeel != nullptr)
    {
        instrumentLed.setColour (services.tagLookAndFeel->tagColourForTag (SpecialUuids::instrumentCategory));
        contentTypeLed.setColour (
            services.tagLookAndFeel->tagColourForTag (SpecialUuids::contentTypeCategory));
    }

    if (content.database != nullptr)
        content.database->getChildInfo().addListener (this);

    moreLabel.addListener (this);

    if (content.query != nullptr)
        content.query->addListener (this);

    // Comes last, as it needs the services and the content. The new buttons stay hidden until the
    // first resized().
    rebuildTags();
}

ProductHeaderTagBar::~ProductHeaderTagBar()
{
    if (content.database != nullptr)
        content.database->getChildInfo().removeListener (this);

    moreLabel.removeListener (this);

    // The buttons are still alive here; they are deleted only by the clear() below, after they
    // have been detached from the bar.
    for (auto* button : buttons)
        button->removeListener (this);

    if (content.query != nullptr)
        content.query->removeListener (this);

    removeAllChildren();
    buttons.clear();
}

//==============================================================================
std::vector<std::pair<juce::Uuid, int>> ProductHeaderTagBar::selectTags (const TagCountMap& counts,
                                                                         const svsdk::TagManager& catalogue)
{
    std::vector<std::pair<juce::Uuid, int>> kept;

    for (const auto& [tag, count] : counts)
    {
        const auto isExtra = tag == SpecialUuids::oneShot || tag == SpecialUuids::loop;
        if (isInstrumentTag (catalogue, tag) || tag == SpecialUuids::freeContent || isExtra)
            kept.emplace_back (tag, count);
    }

    // Counts of 120 for an instrument, 40 for loops and 3 for free content give free content,
    // instrument, loops. The sort is stable, so tags with equal counts keep the order in which
    // they were collected; a steady order also lets rebuildTags() recognise unchanged figures. The
    // compact bar fills its lines in this order, so the tags with the highest counts are the last
    // to be left out.
    std::stable_sort (kept.begin(), kept.end(),
                      [] (const auto& a, const auto& b)
                      {
                          const auto aFree = a.first == SpecialUuids::freeContent;
                          const auto bFree = b.first == SpecialUuids::freeContent;

                          if (aFree != bFree)
                              return aFree;

                          return a.second > b.second;
                      });
    return kept;
}

void ProductHeaderTagBar::rebuildTags()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (content.database == nullptr || services.tagManager == nullptr)
    {
        // Even when the buttons are kept, their toggles are brought in line with the query; the
        // other early returns below do the same.
        synchroniseToggles();
        return;
    }

    const auto counts = content.database->getTagIdsForItems (*services.tagManager, audioOnly);

    // A content still being synchronised may have no figures for a moment: keep what is shown.
    if (counts.empty())
    {
        synchroniseToggles();
        return;
    }

    // This may be empty although there are counts, when none of the tags qualifies; the old
    // buttons are then removed and none take their place.
    const auto kept = selectTags (counts, *services.tagManager);

    // The same figures again (a notice after a query change, a resynchronisation) keep the buttons:
    // a button replaced between the mouse going down and the click arriving would lose the click.
    const auto unchanged = std::equal (kept.begin(), kept.end(), buttons.begin(), buttons.end(),
                                       [] (const auto& tagAndCount, const TagBarButton* button)
                                       {
                                           return button->getTagId() == tagAndCount.first &&
                                                  button->getCount() == tagAndCount.second;
                                       });

    if (unchanged)
    {
        synchroniseToggles();
        return;
    }

    for (auto* button : buttons)
        button->removeListener (this);

    // This detaches the LEDs and the "..." label as well, not only the buttons. layoutCompact()
    // adds them again, so a rebuild has to be followed by a layout.
    removeAllChildren();
    buttons.clear();

    for (const auto& [tag, count] : kept)
    {
        // The array owns the button; the returned pointer is only borrowed and ends with the next
        // clear().
        auto* button =
            buttons.add (std::make_unique<TagBarButton> (services.tagManager->getTag (tag).name, tag, count));
        button->addListener (this);
        addChildComponent (button);
    }

    synchroniseToggles();
}

void ProductHeaderTagBar::synchroniseToggles()
{
    if (content.query == nullptr)
        return;

    // Only state 1 shows as on. The change is made without a notification, as buttonClicked()
    // would otherwise take it for a click and write to the query again.
    for (auto* button : buttons)
        button->setToggleState (content.query->getTagState (button->getTagId()) == 1,
                                juce::dontSendNotification);
}

//==============================================================================
std::vector<int> ProductHeaderTagBar::assignRows (const std::vector<int>& preferredWidths, int width)
{
    // With widths of 60, 50 and 40 in a bar 120 wide, the first leaves 60 and its gap 55; the
    // second needs 50 + 5 and just fits, leaving 0 after its gap; the third starts a new row, so
    // the result is 0, 0, 1. At a width of 119 the second no longer fits and the result is 0, 1,
    // 1.
    std::vector<int> rows;
    rows.reserve (preferredWidths.size());
    int row = 0, remaining = width, inRow = 0;

    for (const auto preferred : preferredWidths)
    {
        if (inRow > 0 && preferred + 5 > remaining)
        {
            ++row;
            remaining = width;
            inRow = 0;
        }

        // The first button of a row goes there even when it does not fit: it is cut instead, and
        // the layout always ends.
        const auto placed = juce::jmin (juce::jmax (remaining, 0), preferred);
        remaining -= placed;
        // The gap shrinks to what is left, so a button that fills its row leaves 0 and not a
        // negative rest.
        remaining -= juce::jlimit (0, 5, remaining);
        ++inRow;
        rows.push_back (row);
    }

    return rows;
}

std::vector<int> ProductHeaderTagBar::getPreferredWidths() const
{
    std::vector<int> widths;

    for (auto* button : buttons)
        widths.push_back (button->getPreferredWidth());

    return widths;
}

int ProductHeaderTagBar::getPreferredHeight (int width) const
{
    // The compact height does not depend on the width or on the number of buttons.
    if (!expanded)
        return compactHeight;

    const auto rows = assignRows (getPreferredWidths(), width);

    if (rows.empty())
        return 0;

    // Row numbers start at 0 and the last row has no gap below it: three rows give 3 * 24 - 5 =
    // 67.
    return (rows.back() + 1) * (rowHeight + rowGap) - rowGap;
}

void ProductHeaderTagBar::resized()
{
    if (expanded)
        layoutExpanded();
    else
        layoutCompact();
}

void ProductHeaderTagBar::layoutCompact()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Half the height, rounded down: at 19 the first line gets 9 and the second 10.
    const auto d = h / 2;
    const auto ledColumn = juce::jmin (w, 8);

    // Everything starts hidden and layoutTagLine() shows what it places; the check for hidden
    // buttons further down relies on this.
    for (auto* button : buttons)
        button->setVisible (false);

    // Added again on each layout because rebuildTags() detaches all children.
    addChildComponent (moreLabel);
    moreLabel.setVisible (false);

    addAndMakeVisible (instrumentLed);
    addAndMakeVisible (contentTypeLed);
    const auto ledWidth = juce::jmax (ledColumn - 4, 0);
    // Each LED keeps 2 pixels clear above and below within its line. At a height of 19 the first
    // is 5 high and the second 6; a line too low for that gives a height of 0.
    instrumentLed.setBounds (2, 2, ledWidth, d < 5 ? 0 : d - 4);
    contentTypeLed.setBounds (2, d + 2, ledWidth, juce::jmax (h - d - 4, 0));

    // Only the first line reserves room for "...", since the label is placed there and never on
    // the second. A button whose tag belongs under neither parent is placed on neither line, stays
    // hidden and so makes the label appear.
    juce::Rectangle<int> firstLine (ledColumn, 0, w - ledColumn, d);
    layoutTagLine (firstLine, SpecialUuids::instrumentCategory, true);
    layoutTagLine ({ledColumn, d, w - ledColumn, h - d}, SpecialUuids::contentTypeCategory, false);

    // "..." says that buttons are left out: judged once both lines are placed, so that the
    // second line's buttons do not count as hidden.
    const auto anyHidden =
        std::any_of (buttons.begin(), buttons.end(), [] (auto* b) { return !b->isVisible(); });

    if (anyHidden)
    {
        moreLabel.setBounds (moreLabelArea);
        moreLabel.setVisible (true);
    }
}

void ProductHeaderTagBar::layoutTagLine (juce::Rectangle<int> area, const juce::Uuid& parent,
                                         bool keepRoomForMore)
{
    const auto room = keepRoomForMore ? HiddenTagsLabel::getLabelWidth() : 0;

    for (auto* button : buttons)
    {
        if (services.tagManager == nullptr ||
            !services.tagManager->isTagOrDescendantOf (button->getTagId(), parent))
            continue;

        const auto needed = button->getPreferredWidth();

        // Stops at the first button that does not fit instead of trying narrower ones after it, so
        // the line shows an unbroken start of the display order. With 18 reserved for the label, a
        // button of 60 needs 83 pixels. The check also guarantees that the reserved room is still
        // free after each button placed.
        if (area.getWidth() < room + needed + 5)
            break;

        const auto width = juce::jmin (area.getWidth(), needed);
        button->setBounds (area.getX(), area.getY(), width, area.getHeight());
        button->setVisible (true);
        area.removeFromLeft (width);
        area.removeFromLeft (juce::jmin (area.getWidth(), 5));
    }

    // The area has shrunk from the left with each button, so the label will follow directly after
    // the last one. The second line must not overwrite this.
    if (keepRoomForMore)
        moreLabelArea = area;
}

void ProductHeaderTagBar::layoutExpanded()
{
    instrumentLed.setVisible (false);
    contentTypeLed.setVisible (false);
    moreLabel.setVisible (false);

    for (auto* button : buttons)
        button->setVisible (false);

    const auto w = getWidth();
    // The same rows that getPreferredHeight() counts, so a bar given that height shows them all
    // uncut.
    const auto rows = assignRows (getPreferredWidths(), w);
    int remainingHeight = getHeight();
    int y = 0, x = 0, currentRow = -1, height = 0;

    for (int i = 0; i < buttons.size(); ++i)
    {
        if (rows[(size_t)i] != currentRow)
        {
            if (currentRow >= 0)
            {
                y += height;
                remainingHeight -= height;
                const auto gapBelow = juce::jmin (remainingHeight, rowGap);
                y += gapBelow;
                remainingHeight -= gapBelow;
            }

            currentRow = rows[(size_t)i];
            // A bar that is too low cuts its rows from the bottom: at a height of 30 the first row
            // gets 19, the gap 5, the second row the remaining 6, and further rows a height of 0.
            height = juce::jmax (juce::jmin (remainingHeight, rowHeight), 0);
            x = 0;
        }

        auto* button = buttons[i];
        // The steps match those of assignRows(), so only a button that is wider than the whole bar
        // is cut here.
        const auto remainingWidth = juce::jmax (w - x, 0);
        const auto width = juce::jmin (remainingWidth, button->getPreferredWidth());
        button->setBounds (x, y, width, height);
        button->setVisible (true);
        x += width;
        x += juce::jmin (juce::jmax (w - x, 0), 5);
    }
}

//==============================================================================
void ProductHeaderTagBar::childInfoChanged()
{
    // The order matters: the layout places and shows the buttons that the rebuild has just made,
    // and in compact form puts the LEDs back.
    rebuildTags();
    resized();
}

void ProductHeaderTagBar::searchQueryChanged()
{
    // The set of buttons depends on the counts and not on the query, so no new layout is needed.
    synchroniseToggles();
}

void ProductHeaderTagBar::buttonClicked (juce::Button* clicked)
{
    if (clicked == &moreLabel)
    {
        listeners.call ([] (Listener& l) { l.hiddenTagsClicked(); });
        return;
    }

    auto* button = dynamic_cast<TagBarButton*> (clicked);

    // Ignores clicks that do not come from a current button of this bar, and those made when there
    // is no query to change.
    if (button == nullptr || !buttons.contains (button) || content.query == nullptr)
        return;

    const auto tag = button->getTagId();
    // A toggle button flips before it reports the click, so this is already the new state.
    const auto on = button->getToggleState();
    content.query->setTagState (tag, on ? 1 : 0);

    if (on && services.tagManager != nullptr)
    {
        // One tag per top-level family stays selected; the audio-only switch is left alone.
        const auto family = services.tagManager->getRootTag (tag);

        // If one instrument is on and another with the same root is clicked, the first is taken
        // out, while a selected tag with a different root stays. A tag without a root clears
        // nothing. Switching a button off skips this step and removes only its own tag.
        if (!family.isNull())
            for (const auto& other : content.query->getIncludedTags())
                if (other != tag && other != SpecialUuids::showOnlyAudioFiles &&
                    services.tagManager->getRootTag (other) == family)
                    content.query->getTagStateHolder().removeTag (other);
    }

    // Sent after the rivals are gone, so that listeners reading the query find the final
    // selection. It is sent for switching off as well.
    listeners.call ([] (Listener& l) { l.tagSelectionChanged(); });
}
