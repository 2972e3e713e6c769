/*
 * Sizes, places and paints the tag panel and its category rows. A layout pass runs in the panel's
 * getHeightForWidth(), which gives the rows their width through rowLayout, reads back their
 * heights and sets the final bounds from placeRows(). A row measures its selector by laying out
 * the chips, and a change of the selector's size travels back up through componentMovedOrResized()
 * and heightChanged(). That can re-enter the panel in the middle of a pass, so layingOut marks the
 * pass and resized() then does nothing.
 */
#include "sv_tags_panel.h"

#include "sv_properties_viewport.h"

#include <searchbox/sv_app_tag_look_and_feel.h>
#include <svsdk/sv_tag_manager.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>

namespace
{
// The style only picks the embedded face. Without that face, every style falls back to the default
// font in bold, at the same height.
juce::Font tagsPanelFont (const char* style, float height)
{
    // The embedded face is not known to the system by name, so it is handed to the font directly.
    if (auto face = findEmbeddedTypeface (juce::Font ("Montserrat", style, height)))
        return juce::Font (face).withHeight (height);

    return juce::Font (height, juce::Font::bold);
}

constexpr int tagsPanelRowGap = 2;
constexpr int tagsPanelBottom = 12;
constexpr int tagsPanelLabelIndent = 7;
constexpr int tagsPanelUnbounded = 100000;
} // namespace

// The order here is the order of the rows, so getRow (i) shows categories[i]. The sixth id is
// repeated as Row::typeCategory, and the two must change together or the short label is lost.
const std::array<juce::Uuid, 7> PropertiesSidebarTags::categories{
    juce::Uuid ("85f12d84-b241-4f11-91fc-12c9f7935440"), juce::Uuid ("cb9aa318-458b-41b7-a733-0688a46bf347"),
    juce::Uuid ("754e51e4-9cac-4760-8451-f339a5b32867"), juce::Uuid ("1d98ead0-398b-4b8b-bb36-e183fc45703c"),
    juce::Uuid ("8d9e6110-3e3a-435e-8ffd-b5144cf3f6f6"), juce::Uuid ("e6bf4b37-d4a7-4438-9d93-62f35e3c61f3"),
    juce::Uuid ("a60bd27a-6ce5-47bb-bd49-1ea8a34c7ccd")};

const juce::Uuid PropertiesSidebarTags::Row::typeCategory ("e6bf4b37-d4a7-4438-9d93-62f35e3c61f3");

//==============================================================================
PropertiesSidebarTags::Row::Row (const SystemContext& servicesToUse, svsdk::TagStateHolder& states,
                                 const juce::Uuid& categoryToShow, PropertiesSidebarTags& section)
    : services (servicesToUse),
      tagStates (&states),
      category (categoryToShow),
      selector (servicesToUse, *servicesToUse.tagLookAndFeel, states, categoryToShow, juce::Uuid::null())
{
    addAndMakeVisible (selector);
    selector.addComponentListener (this);

    hoverHandler = std::make_unique<ListboxMouseEnterHandler> (
        section, *this, [this] { setPointerOver (true); }, [this] { setPointerOver (false); });
}

PropertiesSidebarTags::Row::~Row()
{
    // The hover callbacks use the selector. As hoverHandler is declared before it, the handler
    // would otherwise be destroyed after it, so it is released by hand first.
    hoverHandler.reset();
    selector.removeComponentListener (this);
}

int PropertiesSidebarTags::Row::selectorWidthFor (int width) const
{
    return juce::jmin (width, (int)((double)width * selectorShare));
}

int PropertiesSidebarTags::Row::getLabelWidth() const
{
    // The indent comes out of the label's share: 200 wide gives 70 - 7 = 63. Very narrow rows stop
    // at 0 rather than going negative.
    const auto width = (double)getWidth();
    return juce::roundToInt (juce::jmax (juce::jmin (width, width * labelShare) - tagsPanelLabelIndent, 0.0));
}

juce::String PropertiesSidebarTags::Row::getLabelText() const
{
    // The limit applies to the label, not the row: at 261 wide the label is 84 and reads "Types",
    // at 262 it is 85 and shows the full name.
    if (getLabelWidth() < shortLabelBelow && category == typeCategory)
        return "Types";

    return services.tagManager != nullptr ? services.tagManager->getTag (category).name : juce::String();
}

void PropertiesSidebarTags::Row::setPointerOver (bool isOver)
{
    // The plus sign can change how the chips wrap, so the selector is measured again. The returned
    // height is not needed here, because a changed selector size reaches the layout through
    // componentMovedOrResized().
    selector.setShowPlusSign (isOver);
    getHeightForWidth (getWidth());
}

int PropertiesSidebarTags::Row::getHeightForWidth (int width)
{
    // Measured at the width the selector is about to get, so that its chips wrap as they will.
    const auto selectorWidth = selectorWidthFor (width);
    const auto height = selector.layoutTags (selectorWidth);
    // Keeps the position, which resized() sets. A new size calls componentMovedOrResized() before
    // setBounds() returns, so measuring can itself start another layout pass.
    selector.setBounds (selector.getX(), selector.getY(), selectorWidth, height);
    return height;
}

void PropertiesSidebarTags::Row::resized()
{
    const auto selectorWidth = selectorWidthFor (getWidth());
    selector.setBounds (getWidth() - selectorWidth, 0, selectorWidth, getHeight());
}

void PropertiesSidebarTags::Row::paint (juce::Graphics& g)
{
    // Fills the corners outside the rounded shape with the colour of the panel behind the row.
    g.fillAll (SvColours::sidebarBgAlt);
    g.setColour (SvColours::propertiesSidebarItemBg);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    g.setFont (tagsPanelFont ("Semibold", 14.0f));
    g.setColour (SvColours::propertiesSidebarItemText);
    g.drawText (getLabelText(), tagsPanelLabelIndent, 0, getLabelWidth(), getHeight(),
                juce::Justification::centredLeft, true);
}

void PropertiesSidebarTags::Row::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (&component == &selector && wasResized)
        heightChanged();
}

//==============================================================================
PropertiesSidebarTags::ManageTagsButton::ManageTagsButton (PropertiesSidebarTags& owner)
    : juce::Button ("manage tags"), section (owner)
{
}

void PropertiesSidebarTags::ManageTagsButton::clicked()
{
    if (auto* sidebar = section.getSidebar())
        sidebar->setManageTags (true);
}

void PropertiesSidebarTags::ManageTagsButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.setFont (tagsPanelFont ("Semibold", 14.0f));
    g.setColour (SvColours::sidebarTextButton);
    g.drawText ("Manage Tags", getLocalBounds(), juce::Justification::centredRight, false);
}

//==============================================================================
PropertiesSidebarTags::PropertiesSidebarTags (const SystemContext& services, svsdk::TagStateHolder& tagStates,
                                              PropertiesSidebar* owningSidebar)
    : sidebar (owningSidebar)
{
    jassert (services.tagLookAndFeel != nullptr && services.tagManager != nullptr);

    for (const auto& category : categories)
    {
        auto* row = rows.add (std::make_unique<Row> (services, tagStates, category, *this));
        rowLayout.addItem (row);
        addAndMakeVisible (row);
    }

    addAndMakeVisible (manageButton);
}

// rowLayout is declared after rows and so destroyed before them, while the rows it was given are
// still alive.
PropertiesSidebarTags::~PropertiesSidebarTags() = default;

// Pure arithmetic that touches no component. For width 200 and heights 20 and 30, the button is at
// x 110, the rows are at y 34 and 56, both 180 wide, and the height is 88 + 12 = 100. With no rows
// it is 34 + 12 = 46.
PropertiesSidebarTags::Placement PropertiesSidebarTags::placeRows (int width, const std::vector<int>& rowHeights)
{
    Placement placement;
    const auto inner = juce::jmax (width - 2 * margin, 0);
    const auto button = juce::jmin (inner, buttonWidth);
    placement.button = {margin + inner - button, 0, button, headerHeight};

    auto y = headerHeight;
    auto remaining = tagsPanelUnbounded - headerHeight;

    for (auto rowHeight : rowHeights)
    {
        const auto h = juce::jmin (rowHeight, remaining);
        placement.rows.push_back ({margin, y, inner, h});
        const auto gapBelow = juce::jmin (remaining - h, tagsPanelRowGap);
        remaining -= h + gapBelow;
        y += h + gapBelow;
    }

    placement.height = y + juce::jmin (remaining, tagsPanelBottom);
    return placement;
}

int PropertiesSidebarTags::getHeightForWidth (int width)
{
    // The old value comes back on exit, so a nested pass leaves the flag set for the outer one.
    const juce::ScopedValueSetter<bool> guard (layingOut, true);
    const auto inner = juce::jmax (width - 2 * margin, 0);
    rowLayout.setWidth (inner);

    std::vector<int> heights;

    for (auto* row : rows)
        heights.push_back (row->getHeight());

    const auto placement = placeRows (width, heights);
    manageButton.setBounds (placement.button);

    for (int i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (placement.rows[(size_t)i]);

    return placement.height;
}

void PropertiesSidebarTags::resized()
{
    // A row that grew lays this panel out again from inside the layout; that pass places the
    // rows itself.
    if (layingOut)
        return;

    const auto height = getHeightForWidth (getWidth());

    // The pass has ended and layingOut is clear again, so setSize() below leads to one more
    // resized(). The width is unchanged, so that call measures the same height and the recursion
    // stops.
    if (height != getHeight())
    {
        if (layout != nullptr)
            heightChanged(); // the owner of the layout this panel is in places it again
        else
            setSize (getWidth(), height);
    }
}

void PropertiesSidebarTags::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::sidebarBg);
    g.setColour (SvColours::sidebarBgAlt);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    g.setFont (tagsPanelFont ("Bold", 15.0f));
    g.setColour (SvColours::sidebarHeading);
    g.drawText ("Tags", margin, 0, juce::jmax (getWidth() - 2 * margin, 0), juce::jmin (getHeight(), headerHeight),
                juce::Justification::centredLeft, true);
}
