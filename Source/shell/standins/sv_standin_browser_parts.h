#pragma once

#include <audition/sv_item_reference.h>
#include <ui/sv_app_services.h>
#include <ui/sv_cloud_item_selection_provider.h>
#include <ui/sv_selection_manager.h>
#include <ui/sv_system_context.h>
#include <ui/sv_view_stack_layer.h>

#include <database/cloud_item_notifier.h>
#include <foundation/sv_message_manager.h>
#include <sync/cloud_item_inbound_synchroniser.h>

#include <juce_gui_basics/juce_gui_basics.h>

class AudioDevicePowerSavingSupervisor;
class EditorSession;
class LocalSampleDatabase;
class ProductInformationDatabase;
class SvItemsBackgroundOperationManager;
class ViewStack;
class WaveformComponent;
class WaveformPreviewCache;

/*
    Stand-ins for the parts of the sample browser that later work builds: they carry the real
    names and the calls the browser makes, and do as little as shows the browser working. See
    README.md in this folder.
*/

//==============================================================================
/**
    Stand-in for the audition player: it follows the browser's selection as the player will
    (clearing itself when two or more items are selected) and shows the item it was asked to play,
    with its cover and waveform, but plays no sound yet. Each request is written to the log with
    the player's own log texts ("AuditionPlayer::triggerPlayback", "playCloudItem [name]",
    "AuditionPlayer::clear"), so that playback requests can be followed from outside.

    It is the next command target of the results pages; it has no commands of its own yet.
*/
class AuditionPlayer : public juce::Component,
                       public juce::ApplicationCommandTarget,
                       private SelectionManager::SelectionListener
{
public:
    /** Told when the player's size or form changes, so that the browser lays it out again. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void auditionPlayerChanged() = 0;
    };

    /** Listens to the selection manager of the stack; both must outlive the player. */
    AuditionPlayer (const SystemContext& services, ViewStack& viewStack);
    ~AuditionPlayer() override;

    /** Stores the minimised flag and tells the listeners. */
    void setMinimised (bool shouldBeMinimised);
    bool isMinimised() const noexcept { return minimised; }

    /** Opens and closes the audio device as playback needs it; null without a device manager. */
    AudioDevicePowerSavingSupervisor* getPowerSavingSupervisor() const noexcept { return supervisor.get(); }

    /** The loop editor session; there is none yet. */
    EditorSession* getEditorSession() const noexcept { return nullptr; }

    /** Plays an item: shows it (a new item only; the one loaded already changes nothing). */
    void triggerPlayback (CloudItemSelectionProvider* provider, ItemReference item,
                          std::vector<ItemReference> itemsToPrefetch, bool pause) override;

    /** The item loaded last; a reference of no item before the first. */
    const ItemReference& getCurrentItem() const noexcept { return currentItem; }

    /** How many items were loaded so far. */
    int getNumItemsLoaded() const noexcept { return numItemsLoaded; }

    /** The cover shown beside the waveform; null before the first item or without products. */
    juce::Component* getCover() const noexcept { return cover.get(); }

    void addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener) { listeners.removeFirstMatchingValue (listener); }

    /** @internal */
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    /** @internal */
    void getAllCommands (juce::Array<juce::CommandID>&) override {}
    /** @internal */
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
    /** @internal */
    bool perform (const InvocationInfo&) override { return false; }
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    void selectionChanged (CloudItemSelectionProvider* provider) override;
    void selectionCleared() override;
    void clear();
    void playCloudItem (const ItemReference& item);
    std::unique_ptr<WaveformComponent> makeWaveform (const ItemReference& item) const;
    static void writeToLog (const juce::String& text);

    const SystemContext services;
    AppServices coverServices;
    ViewStack& viewStack;
    ItemReference currentItem;
    int numItemsLoaded = 0;
    bool minimised = false;
    std::unique_ptr<AudioDevicePowerSavingSupervisor> supervisor;
    std::unique_ptr<WaveformComponent> waveform;
    std::unique_ptr<juce::Component> cover;
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionPlayer)
};

//==============================================================================
/** Stand-in for the content of a sidebar that later work builds: an empty panel. */
class StandinSidebarContent : public juce::Component
{
public:
    StandinSidebarContent (const AppServices&, const juce::String& nameToShow) { setName (nameToShow); }
    void paint (juce::Graphics& g) override;
};

/** Stand-ins for the browser's sidebars, with their real names. */
struct PropertiesSidebar : StandinSidebarContent
{
    explicit PropertiesSidebar (const AppServices& s) : StandinSidebarContent (s, "PropertiesSidebar") {}
};
struct FavouriteCollectionsAndPacksSidebar : StandinSidebarContent
{
    explicit FavouriteCollectionsAndPacksSidebar (const AppServices& s)
        : StandinSidebarContent (s, "FavouriteCollectionsAndPacksSidebar") {}
};
struct ElektronSidebar : StandinSidebarContent
{
    explicit ElektronSidebar (const AppServices& s) : StandinSidebarContent (s, "ElektronSidebar") {}
};
struct AudioAttributesSidebar : StandinSidebarContent
{
    explicit AudioAttributesSidebar (const AppServices& s) : StandinSidebarContent (s, "Search attributes") {}
};
struct SupportSidebar : StandinSidebarContent
{
    explicit SupportSidebar (const AppServices& s) : StandinSidebarContent (s, "SupportSidebar") {}
};
struct TagFilterSidebar : StandinSidebarContent
{
    explicit TagFilterSidebar (const AppServices& s) : StandinSidebarContent (s, "TagFilterSidebar") {}
};

//==============================================================================
/** Stand-in for the component docked above the audition player while nothing else is. */
class DummyEffectsDock : public juce::Component
{
public:
    explicit DummyEffectsDock (const SystemContext& servicesToKeep);

private:
    const SystemContext services;
    JUCE_DECLARE_NON_COPYABLE (DummyEffectsDock)
};

//==============================================================================
/** Stand-in for the launch and home pages: a titled page with a line of text. */
class StandinTitledPage : public juce::Component, public ViewStackLayer
{
public:
    StandinTitledPage (const juce::String& nameToUse, const juce::String& title, const juce::String& text);

    juce::String getTitle() override { return title; }
    juce::Component* getComponent() override { return this; }
    bool canBeClosed() override { return false; }
    void addToWorkspace (WorkspaceData&) override {} // always there: nothing to restore
    bool allowsAuditionPlayer() override { return true; }

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    const juce::String title, text;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandinTitledPage)
};

/** Stand-in for the launch page, the first page of every start. */
class SvLaunchPage : public StandinTitledPage
{
public:
    explicit SvLaunchPage (const juce::String& signedInText);
};

/** Stand-in for the home page. */
class SvHomePage : public StandinTitledPage
{
public:
    SvHomePage();
};
