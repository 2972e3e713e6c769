#include "sv_audition_proof_host.h"

#include "sample_browser.h"
#include "sv_main_content_component.h"

#include <audition/sv_audition_player_tempo.h>
#include <audition/sv_remote_player_interfaces.h>
#include <auditionplayer/sv_audition_player.h>
#include <auditionplayer/sv_master_action_panel.h>
#include <browser/sv_action_queue.h>
#include <browser/sv_custom_url_handler.h>
#include <browser/sv_view_stack_layer.h>
#include <editor/editor_render_thread.h>
#include <editor_views/editor_track_selector.h>
#include <editor_views/sv_loop_editor_component.h>
#include <results/sv_filter_results_view.h>
#include <results/sv_filter_results_view_container.h>

//==============================================================================
/** Counts the renders of one render thread, and leaves it when asked to. */
class ProgramAuditionProofHost::RenderCounter : private EditorRenderThread::RenderThreadListener
{
public:
    explicit RenderCounter (EditorRenderThread& threadToCount) : thread (threadToCount) { thread.addListener (this); }

    /** Stops listening; only while the thread still exists. */
    void leave() { thread.removeListener (this); }

    int numRenders = 0;

private:
    void playerChanged() override {}
    void playStateChanged (int) override {}
    void renderCompleted() override { ++numRenders; }

    EditorRenderThread& thread;
};

//==============================================================================
ProgramAuditionProofHost::ProgramAuditionProofHost (MainContentComponent& contentToWatch) : content (contentToWatch)
{
}

ProgramAuditionProofHost::~ProgramAuditionProofHost()
{
    // Only a browser that is still the content's has a render thread to leave.
    if (renderCounter != nullptr && content.getServices().sampleBrowser.get() == browser)
        renderCounter->leave();
}

int ProgramAuditionProofHost::getNumRendersCompleted()
{
    return renderCounter != nullptr ? renderCounter->numRenders : 0;
}

void ProgramAuditionProofHost::forgetBrowser()
{
    // The old browser, its player and its render thread are gone already: nothing to leave.
    renderCounter.reset();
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
        forgetBrowser();

        if (current != nullptr)
        {
            browser = current;
            player = &browser->getAuditionPlayer();
            renderCounter = std::make_unique<RenderCounter> (player->getRenderThread());
        }
    }

    // Up once its start-up has opened its first pages and brought the start-up page forward,
    // which would cover a results page opened before. The queue's last step only waits.
    auto* startup = browser != nullptr ? browser->getStartupQueue() : nullptr;
    return startup != nullptr && startup->getNumSteps() <= 1;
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

    // The page the search opened is the current one.
    auto* layer = browser->getViewStack().getCurrentLayer();
    auto* page = dynamic_cast<SvFilterResultsViewContainer*> (layer);

    if (page == nullptr && layer != nullptr)
        page = dynamic_cast<SvFilterResultsViewContainer*> (layer->getComponent());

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

    auto subPage = -1;

    if (!library.isSearching() && !library.getResults().empty())
    {
        chosenList = &library;
        subPage = SvFilterResultsViewContainer::libraryPage;
    }
    else if (libraryIdleSince > 0.0 && now - libraryIdleSince > libraryPreferenceMs && !store.isSearching() &&
             !store.getResults().empty())
    {
        chosenList = &store;
        subPage = SvFilterResultsViewContainer::storePage;
    }

    if (chosenList != nullptr)
    {
        // Only the list on show speaks for the page, as the user sees it after choosing its tab.
        if (page->getSubPage() != subPage)
            page->showSubPage (subPage);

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
    const auto item = ItemReference::forItem (first);

    // What a click on the first row does: the press selects the row alone, and the release,
    // once the selection has been announced, plays it. Announced in the same moment, the
    // selection's listeners could drop the playback still waiting behind it.
    chosenList->selectItem (first.getUuid(), 0);

    juce::Timer::callAfterDelay (clickReleaseMs,
                                 [list = chosenList, item]
                                 {
                                     if (list != nullptr)
                                         list->callItemListeners (item, {});
                                 });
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

//==============================================================================
bool ProgramAuditionProofHost::startExport (const juce::File& target, juce::String& reason)
{
    auto* panel = player != nullptr ? player->getMasterActions() : nullptr;

    if (panel == nullptr)
    {
        reason = "the audition player has no export controls";
        return false;
    }

    // The command acts only while the drag pad shows, as it does for the user.
    if (!panel->getDragPad().isVisible())
    {
        reason = "the current item cannot be exported yet (it is not owned, or nothing is loaded)";
        return false;
    }

    if (!target.getParentDirectory().createDirectory())
    {
        reason = "cannot create the folder of " + target.getFullPathName();
        return false;
    }

    auto watch = std::make_shared<ExportWatch>();
    watch->started = true;
    exportWatch = watch;

    panel->setSaveDialog (
        [watch, target] (const juce::String&, const juce::File&, const juce::String&,
                         std::function<void (const juce::File&)> done)
        {
            watch->asked = true;
            done (target);
        });

    panel->onExported = [watch] (const juce::Array<juce::File>& files)
    {
        watch->done = true;

        for (const auto& file : files)
            watch->written.add (file.getFullPathName());
    };

    content.getMessageBus().post<AuditionMasterActions::ExportCommandMessage>();
    return true;
}

AuditionProof::ExportState ProgramAuditionProofHost::getExportState (juce::StringArray& writtenPaths,
                                                                     juce::String& reason)
{
    if (exportWatch == nullptr || !exportWatch->started)
    {
        reason = "no export was started";
        return AuditionProof::ExportState::failed;
    }

    if (exportWatch->done)
    {
        writtenPaths = exportWatch->written;
        return AuditionProof::ExportState::exported;
    }

    auto* panel = player != nullptr ? player->getMasterActions() : nullptr;

    // The command's window closes itself at every end; without files it ended empty-handed.
    if (exportWatch->asked && (panel == nullptr || panel->getSettingsWindow() == nullptr))
    {
        reason = "the export ended without writing a file";
        return AuditionProof::ExportState::failed;
    }

    return AuditionProof::ExportState::running;
}

//==============================================================================
bool ProgramAuditionProofHost::openEditor (juce::String& reason)
{
    if (player == nullptr)
    {
        reason = "there is no audition player";
        return false;
    }

    player->setEditorOpen (false);
    return true;
}

bool ProgramAuditionProofHost::isEditorShown()
{
    if (player == nullptr || player->isCompactView())
        return false;

    auto& editor = player->getLoopEditor();
    return editor.isShowing() && ! editor.getBounds().isEmpty();
}

juce::StringArray ProgramAuditionProofHost::describeEditor()
{
    juce::StringArray lines;

    if (player == nullptr)
        return lines;

    const auto number = [] (double value) { return AuditionProof::formatTempo (value); };
    auto& editor = player->getLoopEditor();
    auto* track = editor.getTrack();

    if (track == nullptr)
    {
        lines.add ("editor track none");
    }
    else
    {
        lines.add ("editor track " + juce::String (editor.getCurrentTrackIndex()) + " [" + track->getSourceName() + "]");
        lines.add ("editor regions " + juce::String (track->getSequence().getNumRegions()));
        lines.add ("editor loop " + number (track->getLoopStart()) + " to " + number (track->getLoopEnd()) +
                   " beats, offset " + number (track->getLoopOffset()));
    }

    const auto visible = editor.getVisibleBeats();
    lines.add ("editor visible " + number (visible.getStart()) + " to " + number (visible.getEnd()) + " beats");

    // Where each part lies in the window's picture.
    auto* window = editor.getTopLevelComponent();
    const std::pair<const char*, juce::Component*> parts[] = {{"ruler", &editor.getRuler()},
                                                              {"marker bar", &editor.getMarkerBar()},
                                                              {"lane", &editor.getMainLane()},
                                                              {"rows", &player->getTrackSelector()}};

    for (const auto& [name, part] : parts)
    {
        if (! part->isShowing() || part->getBounds().isEmpty())
        {
            lines.add (juce::String ("editor ") + name + " hidden");
            continue;
        }

        const auto area = window->getLocalArea (part, part->getLocalBounds());
        lines.add (juce::String ("editor ") + name + " at " + juce::String (area.getX()) + " " + juce::String (area.getY()) +
                   " " + juce::String (area.getWidth()) + " " + juce::String (area.getHeight()));
    }

    return lines;
}

bool ProgramAuditionProofHost::writeScreenshot (const juce::File& target, juce::String& reason)
{
    auto* window = content.getTopLevelComponent();

    if (window == nullptr || window->getBounds().isEmpty())
    {
        reason = "the main window has no size";
        return false;
    }

    if (! target.getParentDirectory().createDirectory())
    {
        reason = "its folder cannot be made";
        return false;
    }

    const auto picture = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
    target.deleteFile();
    juce::FileOutputStream out (target);

    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (picture, out))
    {
        reason = "\"" + target.getFullPathName() + "\" cannot be written";
        return false;
    }

    return true;
}
