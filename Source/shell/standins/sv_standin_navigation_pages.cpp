#include "sv_standin_navigation_pages.h"

#include <browser/sv_workspace_data.h>
#include <ui/sv_colour_scheme.h>

namespace
{
juce::String describeContentOf (const juce::Uuid& uuid, int productId)
{
    return productId >= 0 ? "The items of product " + juce::String (productId) + "."
                          : "The items of collection " + uuid.toDashedString() + ".";
}
} // namespace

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

