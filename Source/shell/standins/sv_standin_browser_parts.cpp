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
AuditionPlayer::AuditionPlayer (const SystemContext& servicesToUse, ViewStack& stack)
    : services (servicesToUse), viewStack (stack)
{
    setName ("AuditionPlayer");
    coverServices.database = services.localDatabase;
    coverServices.options = services.appOptions;
    coverServices.userContentImages = services.userContent;

    if (services.audioDeviceManager != nullptr)
        supervisor = std::make_unique<AudioDevicePowerSavingSupervisor> (*services.audioDeviceManager);

    viewStack.getSelectionManager().addListener (this);
}

AuditionPlayer::~AuditionPlayer()
{
    viewStack.getSelectionManager().removeListener (this);
}

void AuditionPlayer::setMinimised (bool shouldBeMinimised)
{
    minimised = shouldBeMinimised;
    // Backwards, so that a listener may leave while it is told.
    for (int i = listeners.size(); --i >= 0;)
        if (auto* listener = listeners[i])
            listener->auditionPlayerChanged();
}

void AuditionPlayer::writeToLog (const juce::String& text)
{
    juce::Logger::writeToLog ("audition: " + text);
}

void AuditionPlayer::triggerPlayback (CloudItemSelectionProvider*, ItemReference item,
                                      std::vector<ItemReference>, bool)
{
    writeToLog ("AuditionPlayer::triggerPlayback");
    playCloudItem (item);
}

void AuditionPlayer::selectionChanged (CloudItemSelectionProvider* provider)
{
    // Two or more items selected: nothing single to play.
    if (provider != nullptr && provider->getSelectedItems (0).size() >= 2)
        clear();
}

void AuditionPlayer::selectionCleared()
{
    clear();
}

void AuditionPlayer::clear()
{
    writeToLog ("AuditionPlayer::clear");
    playCloudItem ({}); // ignored: the item loaded stays, as the real player keeps playing it
}

void AuditionPlayer::playCloudItem (const ItemReference& item)
{
    writeToLog ("playCloudItem" + (item.uuid.isNull() ? juce::String() : " [" + item.name + "]"));

    // Folders and session files are not played; the item loaded already changes nothing.
    const auto isSession = item.name.fromLastOccurrenceOf (".", false, false) == "svsession";

    if (item.uuid.isNull() || item.directory || isSession || item.isSameItem (currentItem))
        return;

    currentItem = item;
    ++numItemsLoaded;

    waveform = makeWaveform (item);

    addAndMakeVisible (*waveform);

    // The cover shown now is handed back, so that an item of the same product keeps its image.
    if (services.productDatabase != nullptr)
    {
        cover = ProductImages::createCoverImageComponent (*services.productDatabase, coverServices, item, 9,
                                                          std::move (cover));
        addAndMakeVisible (*cover);
    }

    resized();
    repaint();
}

std::unique_ptr<WaveformComponent> AuditionPlayer::makeWaveform (const ItemReference& item) const
{
    auto* cache = services.waveformPreviewCache;

    if (cache == nullptr)
        return std::make_unique<WaveformComponent>();

    if (services.localDatabase != nullptr)
        if (const auto owned = CloudItem::forUuid (*services.localDatabase, item.uuid); owned.isValid())
            return createWaveformComponent (*cache, owned);

    // A store item the library does not hold: the list that offered it has fetched its waveform
    // under the item's fingerprint already, or is fetching it, which the component waits for.
    if (const auto key = WaveformPreviewCache::hashFromFingerprint (item.hash); !key.isEmpty())
        return std::make_unique<WaveformComponent> (cache->getDataFromCache (key), *cache, key, CloudItem());

    return std::make_unique<WaveformComponent>();
}

void AuditionPlayer::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::propertiesBg.darker (0.1f));
    g.setColour (SvColours::propertiesFg.withAlpha (0.6f));
    g.setFont (13.0f);
    g.drawText (currentItem.uuid.isNull() ? juce::String ("No item selected") : currentItem.name,
                getLocalBounds().removeFromTop (22).reduced (8, 0), juce::Justification::centredLeft, true);
}

void AuditionPlayer::resized()
{
    auto area = getLocalBounds().withTrimmedTop (22).reduced (8, 6);
    area = area.withHeight (juce::jmin (area.getHeight(), 120));

    if (cover != nullptr)
    {
        cover->setBounds (area.removeFromLeft (area.getHeight()));
        area.removeFromLeft (8);
    }

    if (waveform != nullptr)
        waveform->setBounds (area);
}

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
