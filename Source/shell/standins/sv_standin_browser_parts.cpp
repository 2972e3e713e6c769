#include "sv_standin_browser_parts.h"

#include <audition/sv_audio_device_power_saving_supervisor.h>
#include <database/cloud_item.h>
#include <database/local_sample_database.h>
#include <sync/sv_waveform_preview_cache.h>
#include <ui/sv_colour_scheme.h>
#include <database/sv_history.h>
#include <ui/sv_product_images.h>
#include <ui/sv_view_stack.h>
#include <ui/sv_waveform_component.h>
#include <usercontent/sv_user_content.h>

//==============================================================================
void StandinSidebarContent::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::propertiesBg);
}

//==============================================================================
DummyEffectsDock::DummyEffectsDock (const SystemContext& servicesToKeep) : services (servicesToKeep)
{
    setName ("dummyDock");
}

//==============================================================================
StandinTitledPage::StandinTitledPage (const juce::String& nameToUse, const juce::String& pageTitle,
                                      const juce::String& pageText)
    : title (pageTitle), text (pageText)
{
    setName (nameToUse);
}

void StandinTitledPage::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::pageBg);
    auto area = getLocalBounds().reduced (32);
    g.setColour (SvColours::searchRowTextFg);
    g.setFont (juce::Font (26.0f, juce::Font::bold));
    g.drawText (title, area.removeFromTop (40), juce::Justification::centredLeft, true);
    g.setFont (15.0f);
    g.drawFittedText (text, area.removeFromTop (60), juce::Justification::topLeft, 3);
}

SvLaunchPage::SvLaunchPage (const juce::String& signedInText)
    : StandinTitledPage ("SvLaunchPage", "Launch",
                         signedInText + ".\nSearch the catalogue with Shift+Ctrl+T, or open your library.")
{
}

SvHomePage::SvHomePage() : StandinTitledPage ("SvHomePage", "Home", "Your packs and collections.") {}

//==============================================================================
UserLibraryBrowser::UserLibraryBrowser (const AppServices& servicesToUse,
                                        SvItemsBackgroundOperationManager* operationManager)
    : CloudItemSelectionProvider (operationManager), services (servicesToUse)
{
    setName ("UserLibraryBrowser");
    list.setModel (this);
    list.setRowHeight (26);
    list.setColour (juce::ListBox::backgroundColourId, SvColours::pageBg);
    addAndMakeVisible (list);
    reload();

    if (auto* notifier = getNotifier())
        notifier->addListener (this);

    // What the service's changes brought in shows after the sync that brought it; a sync that
    // changed nothing leaves the list (and its scroll position) alone.
    if (services.messageBus != nullptr)
        librarySynced = std::make_unique<SimpleHandlerNoContent<CloudItemInboundSynchroniser::UserContentSynced>> (
            *services.messageBus,
            [this]
            {
                if (services.database != nullptr && services.database->getContentVersion() != loadedVersion)
                    reload();
            });
}

UserLibraryBrowser::~UserLibraryBrowser()
{
    if (auto* notifier = getNotifier())
        notifier->removeListener (this);

    list.setModel (nullptr);
}

void UserLibraryBrowser::reload()
{
    constexpr int maxItems = 500;
    const auto row = list.getNumSelectedRows() == 1 ? list.getSelectedRow() : -1;
    const auto chosen = juce::isPositiveAndBelow (row, getNumItems()) ? items[(size_t)row].uuid : juce::Uuid::null();
    items.clear();
    shownNames.clear();

    if (auto* database = services.database)
    {
        loadedVersion = database->getContentVersion();
        std::vector<CloudItem> level{database->getRoot()};

        while (!level.empty() && (int)items.size() < maxItems)
        {
            std::vector<CloudItem> next;

            for (auto& folder : level)
                for (auto& child : folder.getChildren (CloudItem::allChildren))
                {
                    if ((int)items.size() >= maxItems)
                        break;

                    items.push_back (CloudItem::collectInfo (child));
                    shownNames.push_back (child.getDisplayName());

                    if (child.isDirectory())
                        next.push_back (child);
                }

            level = std::move (next);
        }
    }

    // An empty list would hide the page's own note that the library is empty.
    list.setVisible (!items.empty());
    list.updateContent();

    const juce::ScopedValueSetter<bool> restoring (restoringSelection, true);
    const auto found = std::find_if (items.begin(), items.end(),
                                     [&chosen] (const CloudItemLite& item) { return item.uuid == chosen; });

    if (!chosen.isNull() && found != items.end())
        list.selectRow ((int)(found - items.begin()), true, true);
    else
        list.deselectAllRows();

    repaint();
}

double UserLibraryBrowser::getSelectedBpm()
{
    const auto row = list.getSelectedRow();
    return juce::isPositiveAndBelow (row, getNumItems()) ? items[(size_t)row].bpm : -1.0;
}

bool UserLibraryBrowser::selectItem (const juce::Uuid& uuid, int)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].uuid == uuid)
        {
            list.selectRow ((int)i);
            return true;
        }

    return false;
}

std::vector<CloudItem> UserLibraryBrowser::getSelectedItems (int)
{
    std::vector<CloudItem> selected;

    if (auto* database = services.database)
        for (int i = 0; i < list.getNumSelectedRows(); ++i)
            if (const auto row = list.getSelectedRow (i); juce::isPositiveAndBelow (row, getNumItems()))
                selected.push_back (CloudItem::forUuid (*database, items[(size_t)row].uuid));

    return selected;
}

void UserLibraryBrowser::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::pageBg);

    if (items.empty())
    {
        g.setColour (SvColours::searchRowTextFg);
        g.setFont (16.0f);
        g.drawText ("Your library is empty.", getLocalBounds(), juce::Justification::centred, true);
    }
}

void UserLibraryBrowser::resized()
{
    list.setBounds (getLocalBounds());
}

void UserLibraryBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isSelected)
{
    if (!juce::isPositiveAndBelow (row, getNumItems()))
        return;

    const auto& item = items[(size_t)row];
    g.fillAll (isSelected ? SvColours::propertiesSelectedRowBg : SvColours::pageBg);
    g.setColour (isSelected ? SvColours::propertiesFg : SvColours::searchRowTextFg);
    g.setFont (15.0f);
    g.drawText ((item.directory ? "[folder]  " : "") + shownNames[(size_t)row], 12, 0, width - 24, height,
                juce::Justification::centredLeft, true);
}

void UserLibraryBrowser::selectedRowsChanged (int lastRowSelected)
{
    const auto single = list.getNumSelectedRows() == 1 && juce::isPositiveAndBelow (lastRowSelected, getNumItems());

    if (single && !restoringSelection && services.history != nullptr)
        services.history->add (items[(size_t)lastRowSelected]);

    callListeners (list.getNumSelectedRows() == 0);
}

void UserLibraryBrowser::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // A click plays the row, as it will in the library tree.
    if (juce::isPositiveAndBelow (row, getNumItems()) && list.getNumSelectedRows() == 1)
        callItemListeners (ItemReference::fromLite (items[(size_t)row]), {});
}

CloudItemNotifier* UserLibraryBrowser::getNotifier() const
{
    return services.database != nullptr ? services.database->getNotifier() : nullptr;
}

void UserLibraryBrowser::cloudItemsChanged (CloudItemNotifier&, int flags)
{
    // A renamed item shows its new name at once, without reading the whole list again: only the
    // names of the shown rows are read. A change of children alone renames nothing.
    if ((flags & 1) == 0 || services.database == nullptr)
        return;

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto name = CloudItem::forUuid (*services.database, items[i].uuid).getDisplayName();

        if (name != shownNames[i])
        {
            shownNames[i] = name;
            list.repaintRow ((int)i);
        }
    }
}
