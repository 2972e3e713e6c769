#include "sv_standin_navigation_pages.h"

#include <browser/sv_workspace_data.h>
#include <ui/sv_colour_scheme.h>

namespace
{
juce::String describeSearchOf (const juce::String& text, const juce::Uuid& tag)
{
    juce::String description = text.isEmpty() ? juce::String ("everything") : "\"" + text + "\"";

    if (!tag.isNull())
        description << " in the genre " << tag.toDashedString();

    return description;
}

juce::String describeContentOf (const juce::Uuid& uuid, int productId)
{
    return productId >= 0 ? "The items of product " + juce::String (productId) + "."
                          : "The items of collection " + uuid.toDashedString() + ".";
}
} // namespace

//==============================================================================
ProductGridView::ProductGridView (const AppServices& servicesToUse, const juce::String& textToSearch,
                                  const juce::Uuid& genreToShow, int orderToUse, int directionToUse)
    : StandinTitledPage ("ProductGridView", "Packs",
                         "The store's packs matching " + describeSearchOf (textToSearch, genreToShow) + "."),
      searchText (textToSearch), genre (genreToShow), order (orderToUse), direction (directionToUse),
      services (servicesToUse)
{
}

ProductGridView::ProductGridView (const AppServices& servicesToUse, const juce::String& name,
                                  std::vector<SvPageLinkableItem> items)
    : StandinTitledPage ("ProductGridView", name,
                         items.empty() ? juce::String ("No products.") : juce::String()),
      order (0), direction (0), shownItems (std::move (items)), services (servicesToUse)
{
}

void ProductGridView::paint (juce::Graphics& g)
{
    StandinTitledPage::paint (g);

    auto area = getLocalBounds().reduced (32).withTrimmedTop (48);
    g.setColour (SvColours::searchRowTextFg);
    g.setFont (15.0f);

    for (const auto& item : shownItems)
    {
        if (area.getHeight() < 20)
            break;

        g.drawText (item.title, area.removeFromTop (20), juce::Justification::centredLeft, true);
    }
}

//==============================================================================
SvGenericPage::SvGenericPage (const AppServices& servicesToUse, const juce::String& path)
    : StandinTitledPage ("SvGenericPage", "Store", "The store page laid out for \"" + path + "\"."),
      pagePath (path), services (servicesToUse)
{
}

void SvGenericPage::addToWorkspace (WorkspaceData& workspace)
{
    workspace.addUrl ("sonivault://page/" + pagePath);
}

//==============================================================================
SvProductContentBrowser::SvProductContentBrowser (const SystemContext& servicesToUse,
                                                  AuditionPlayer& playerToUse, const juce::Uuid& uuid, int id,
                                                  ViewStack& stack, int seed)
    : StandinTitledPage ("SvProductContentBrowser", id >= 0 ? "Product" : "Collection",
                         describeContentOf (uuid, id)),
      contentUuid (uuid), productId (id), sortSeed (seed), services (servicesToUse), player (playerToUse),
      viewStack (stack)
{
}

void SvProductContentBrowser::selectItem (const juce::Uuid& item)
{
    selectedItem = item;
}

void SvProductContentBrowser::scrollTo (double position)
{
    verticalPosition = position;
}

