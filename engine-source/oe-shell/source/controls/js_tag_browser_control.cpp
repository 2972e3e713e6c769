/*
 * Turns the model's list of texts into tag components, lays them out on a grid and hands clicks
 * back to the model. Construction registers the control as the model's listener and builds the
 * tags; a later change of the texts or the tag sizes discards every tag and builds new ones, then
 * applies the model's value again. A tag's position in the `tags` vector is the index used in both
 * directions, by clicks and by the value, so build order matters.
 */
#include <controls/js_tag_browser_control.h>

#include <algorithm>
#include <limits>

//==============================================================================
JSTagBrowserControl::JSTagBrowserControl (JSTagBrowserModel& modelToShow, UiAssets* assetsToUse)
    : ControlComponent (modelToShow, assetsToUse), model (modelToShow)
{
    model.setTagBrowserListener (this);
    model.setTagStyleListener (this);

    // With no tag yet this builds them and shows the model's value.
    tagColoursChanged();
}

JSTagBrowserControl::~JSTagBrowserControl()
{
    // Nothing may reach the control once it starts to go.
    model.setTagBrowserListener (nullptr);
    model.setTagStyleListener (nullptr);
    // The tags hold a reference to the model and have this control as listener, so they go while
    // both are still whole.
    clearTags();
    detachFromModel();
}

//==============================================================================
JSTagBrowserControl::Tag* JSTagBrowserControl::getTag (int index) const
{
    return TagLists::tagAt (tags, index);
}

int JSTagBrowserControl::indexOf (const Tag& tag) const
{
    return TagLists::indexOf (tags, tag);
}

int JSTagBrowserControl::numRowsFor (int height, int tagHeight) noexcept
{
    // This also keeps the divisor below from being zero, which a tag height of -3 would make it.
    // For example, height 100 and tag height 20 give 100 / 23 = 4 rows; a negative height ends at
    // 0.
    if (tagHeight <= 0)
        return 0;

    // A height that would overflow the sum has room for no row of it either.
    if (tagHeight > std::numeric_limits<int>::max() - 3)
        return 0;

    return std::max (0, height / (tagHeight + 3));
}

//==============================================================================
void JSTagBrowserControl::valueChanged()
{
    TagLists::showValue (tags, model.getValue());
}

void JSTagBrowserControl::tagsChanged()
{
    // Destroys the tags, so a pointer taken from getTag must not be kept across this call.
    clearTags();

    const auto texts = model.getTags();
    std::string lastGroup;

    for (const auto& text : texts)
    {
        const auto bar = text.find ('|');

        if (bar == std::string::npos)
        {
            // `lastGroup` stays as it is here, so a group goes on after a plain text: "a|x", "b",
            // "a|y" become header a (index 0), b (1) and y (2), with no second header.
            addTag (text, false);
            continue;
        }

        // The first text of a group gives its header alone; its tag name is not shown.
        const auto group = text.substr (0, bar);

        if (group != lastGroup)
        {
            lastGroup = group;
            addTag (group, true);
        }
        else
            addTag (text.substr (bar + 1), false);
    }

    if (!texts.empty())
        valueChanged();
}

void JSTagBrowserControl::tagToggled (Tag& tag, bool isNowActive)
{
    model.toggleTag (indexOf (tag), isNowActive);
}

void JSTagBrowserControl::tagColoursChanged()
{
    if (tags.empty())
        tagsChanged();

    TagLists::updateColours (tags);
}

void JSTagBrowserControl::tagSizesChanged()
{
    tagsChanged();
}

void JSTagBrowserControl::fontChanged (UiAssets* assetsToUse, const FontValues& values)
{
    ControlComponent::fontChanged (assetsToUse, values);
    // The model gets the font as well as the present tags, because a rebuild replaces those.
    model.setTagFont (*font);

    TagLists::setTagFont (tags, *font);

    // The tags' widths follow the font.
    resized();
}

//==============================================================================
void JSTagBrowserControl::paint (juce::Graphics& g)
{
    paintBackground (g, *this);
}

void JSTagBrowserControl::resized()
{
    layoutArea = getLocalBounds().toFloat();

    const auto style = model.getTagStyle();
    using Track = juce::Grid::TrackInfo;

    juce::Grid grid;
    grid.justifyItems = juce::Grid::JustifyItems::start;
    grid.alignItems = juce::Grid::AlignItems::start;
    grid.justifyContent = juce::Grid::JustifyContent::stretch;
    grid.alignContent = juce::Grid::AlignContent::stretch;
    grid.autoFlow = juce::Grid::AutoFlow::column;
    grid.templateColumns.add (Track (juce::Grid::Fr (1)));

    for (int row = numRowsFor (getHeight(), style.height); --row >= 0;)
        grid.templateRows.add (Track (juce::Grid::Fr (1)));

    grid.autoRows = Track (juce::Grid::Fr (1));
    grid.autoColumns = Track (juce::Grid::Fr (1));
    grid.columnGap = juce::Grid::Px (0);
    grid.rowGap = juce::Grid::Px (2);

    for (auto& tag : tags)
    {
        juce::GridItem item (*tag);
        item.width = (float)tag->getPreferredWidth();
        item.height = (float)style.height;

        if (tag->endsGroup)
            item.setArea (juce::GridItem::Span (2), juce::GridItem::Property());

        grid.items.add (item);
    }

    grid.performLayout (layoutArea.toNearestInt());
}

//==============================================================================
void JSTagBrowserControl::addTag (const std::string& text, bool header)
{
    // An empty text takes no index: after "x", "" the text "y" becomes tag 1, not 2.
    if (text.empty())
        return;

    // Only the arrival of a header shows that the tag before it was the last of its group. That
    // tag may itself be a header, when its group had a single text.
    if (header && !tags.empty())
        tags.back()->endsGroup = true;

    tags.push_back (std::make_unique<Tag> (model, text, false, header));
    auto& tag = *tags.back();
    tag.addTagListener (this);
    addAndMakeVisible (tag);
    resized();
}

void JSTagBrowserControl::clearTags()
{
    if (tags.empty())
        return;

    for (auto& tag : tags)
        tag->removeTagListener (this);

    tags.clear();
}
