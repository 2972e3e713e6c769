#include "sv_audition_proof_host.h"

#include "sample_browser.h"
#include "sv_main_content_component.h"

#include <audition/sv_audition_player_tempo.h>
#include <audition/sv_remote_player_interfaces.h>
#include <auditionplayer/sv_audition_player.h>
#include <results/sv_filter_results_view.h>
#include <results/sv_filter_results_view_container.h>
#include <ui/sv_custom_url_handler.h>

//==============================================================================
ProgramAuditionProofHost::ProgramAuditionProofHost (MainContentComponent& contentToWatch) : content (contentToWatch)
{
}

ProgramAuditionProofHost::~ProgramAuditionProofHost()
{
    // Only a browser that is still the content's has a render thread to leave.
    if (player != nullptr && content.getServices().sampleBrowser.get() == browser)
        player->getRenderThread().removeListener (this);
}

void ProgramAuditionProofHost::forgetBrowser()
{
    remote.reset();
    chosenList = nullptr;
    player = nullptr;
    browser = nullptr;
}

bool ProgramAuditionProofHost::isBrowserUp()
{
    auto* current = content.getServices().sampleBrowser.get();

    if (current != browser)
    {
        // The old browser, its player and its render thread are gone already.
        forgetBrowser();

        if (current != nullptr)
        {
            browser = current;
            player = &browser->getAuditionPlayer();
            player->getRenderThread().addListener (this);
        }
    }

    return browser != nullptr;
}

RemotePlayerServices* ProgramAuditionProofHost::getRemote()
{
    if (remote == nullptr && player != nullptr)
        remote = player->getRemotePlayerServices();

    return remote.get();
}

void ProgramAuditionProofHost::rescanPlugins()
{
    if (auto* services = getRemote())
        services->manager.wakeUp();
}

int ProgramAuditionProofHost::getNumPlugins()
{
    auto* services = getRemote();
    return services != nullptr ? services->manager.getNumPlugins() : 0;
}

void ProgramAuditionProofHost::connectToOnlyPlugin()
{
    auto* services = getRemote();

    if (services == nullptr)
        return;

    const auto instances = services->manager.getPlugins();

    // As the status bar's button: a link that is up already is not made again.
    if (instances.size() == 1 && !services->remotePlayer.isConnected())
        services->remotePlayer.connectToPlugin (instances.front());
}

bool ProgramAuditionProofHost::isRemoteLinkUp()
{
    auto* services = getRemote();
    return services != nullptr && services->remotePlayer.isConnected() && player->isUsingRemotePlayer();
}

juce::String ProgramAuditionProofHost::getHostDescription()
{
    auto* services = getRemote();
    return services != nullptr ? services->remotePlayer.getHostDescription() : juce::String();
}

void ProgramAuditionProofHost::openSearch (const juce::String& text)
{
    libraryIdleSince = 0.0;

    // The way a search address is followed: the browser's own handler opens the results page.
    launchCustomUrl (content.getMessageBus(), "sonivault://search?text=" + juce::URL::addEscapeChars (text, true),
                     "audition proof");
}

AuditionProof::SearchState ProgramAuditionProofHost::getSearchState (ItemReference& first)
{
    chosenList = nullptr;

    if (browser == nullptr)
        return AuditionProof::SearchState::pending;

    auto* page = dynamic_cast<SvFilterResultsViewContainer*> (
        browser->getViewStack().getSelectionManager().getSelectionProvider());

    if (page == nullptr)
        return AuditionProof::SearchState::pending;

    auto& library = page->getLibraryView();
    auto& store = page->getStoreView();
    const auto now = juce::Time::getMillisecondCounterHiRes();

    // The user's own library first: its items play without a download. The store's list is
    // only taken once the library's has stayed empty for a while, since a page opens its two
    // searches one after the other.
    if (library.isSearching() || !library.getResults().empty())
        libraryIdleSince = 0.0;
    else if (libraryIdleSince == 0.0)
        libraryIdleSince = now;

    if (!library.isSearching() && !library.getResults().empty())
        chosenList = &library;
    else if (libraryIdleSince > 0.0 && now - libraryIdleSince > libraryPreferenceMs && !store.isSearching() &&
             !store.getResults().empty())
        chosenList = &store;

    if (chosenList != nullptr)
    {
        first = ItemReference::forItem (chosenList->getResults().front());
        return AuditionProof::SearchState::found;
    }

    return library.isSearching() || store.isSearching() ? AuditionProof::SearchState::pending
                                                          : AuditionProof::SearchState::empty;
}

void ProgramAuditionProofHost::playFirstResult()
{
    if (chosenList == nullptr || chosenList->getResults().empty())
        return;

    const auto& first = chosenList->getResults().front();

    // What a click on the first row does: the row alone is selected, then played.
    chosenList->selectItem (first.uuid, 0);
    chosenList->callItemListeners (ItemReference::forItem (first), {});
}

ItemReference ProgramAuditionProofHost::getCurrentItem()
{
    return player != nullptr ? player->getCurrentItem() : ItemReference();
}

float ProgramAuditionProofHost::takeOutputLevel()
{
    return player != nullptr ? player->getRenderThread().getCurrentPlayer().takeLevel() : 0.0f;
}

bool ProgramAuditionProofHost::isUsingRemotePlayer()
{
    return player != nullptr && player->isUsingRemotePlayer();
}

double ProgramAuditionProofHost::getTempo()
{
    return player != nullptr ? player->getTempo().getTempo() : 0.0;
}

juce::String ProgramAuditionProofHost::getTempoSourceName()
{
    return player != nullptr ? AuditionPlayerTempo::getSourceName (player->getTempo().getTempoSource())
                             : juce::String();
}
