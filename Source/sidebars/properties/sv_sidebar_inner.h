#pragma once

#include "sv_properties_viewport.h"
#include "sv_selection_edits.h"

#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_selection_manager.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/sv_fast_attributes.h>
#include <svsdk/sv_tag_state_holder.h>
#include <ui/sv_vertical_layout.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class AudioAttributesComponent;
class FileInformationComponent;
class FilanameAndWaveformComponent;
class SvTagManagerView;

/** The 22 analysis values of one item, in the order of the audio attribute table. An item
    without stored values gives FastAttributes::absentValues(): the lowest finite double, then
    zeros.
*/
using AttributeValues = FastAttributes::ValueSet;

/** What the audio attributes view needs of a selected item beyond its analysis values. */
struct AttributeItemFacts
{
    double tempo = 0.0;
    bool isLoop = false;
};

//==============================================================================
/**
    The content of the properties sidebar: the filename and waveform header, the tags section,
    the audio attributes view and the file information view in one column, or the tag
    management page instead of them while the sidebar's manage-tags flag is set.

    The frame follows the browser's selection. The header is rebuilt at once on every refresh;
    the tag states of the selection and the items' analysis values are loaded on the frame's own
    thread "SidebarInner", so that the message thread never waits on the library, and only while
    the sidebar is showing. A newer selection abandons a load under way between two items.

    Whether the sidebar shows is kept by the message thread in an atomic flag (it changes with
    visibility, with the component hierarchy and with the window being minimised), because the
    component tree may only be asked on the message thread. Likewise the tag states belong to the
    message thread: the loading thread computes the new map, the message thread installs it and
    the holder notifies its listeners.

    Database changes refresh the selection at once when the last refresh is more than 10 s old,
    and otherwise 2 s after the last change of a burst.
*/
class PropertiesSidebar::SidebarInner : public juce::Component,
                                        public svsdk::TagStateHolder::Listener,
                                        public SelectionManager::SelectionListener,
                                        public CloudItemNotifier::Listener,
                                        public VerticalLayout::VariableHeightItem,
                                        public juce::KeyListener,
                                        private juce::Thread,
                                        private juce::AsyncUpdater
{
public:
    //==============================================================================
    /**
        Runs a refresh at once, or later: at once when more than 10 s have passed since it last
        ran, otherwise 2 s after the latest trigger (a later trigger restarts the wait).
    */
    class DelayedUpdateCall : private juce::Timer
    {
    public:
        /** Milliseconds of wall-clock time. */
        using Clock = std::function<juce::int64()>;

        explicit DelayedUpdateCall (std::function<void()> callbackToRun);
        ~DelayedUpdateCall() override;

        /** A change arrived: run now, or (re)start the 2 s wait. */
        void trigger();

        /** Records the time, stops the wait and runs the callback. */
        void run();

        /** True while a delayed run waits. */
        bool isPending() const { return isTimerRunning(); }

        /** The wait in milliseconds while one is pending, else 0. */
        int getPendingDelay() const { return isTimerRunning() ? getTimerInterval() : 0; }

        /** Replaces the clock (tests step one of their own). */
        void setClock (Clock newClock) { clock = std::move (newClock); }

        static constexpr double runAtOnceAfterSeconds = 10.0;
        static constexpr int delayMs = 2000;

    private:
        void timerCallback() override;

        juce::int64 lastRunTime = 0;
        std::function<void()> callback;
        Clock clock;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayedUpdateCall)
    };

    //==============================================================================
    /**
        What the loading thread reads of the library for the selection. Called on the frame's
        thread only.
    */
    class SelectionLoader
    {
    public:
        virtual ~SelectionLoader() = default;

        /** The item as the main library knows it (CloudItem::resolve). */
        virtual CloudItem resolve (const CloudItem& item) = 0;

        /** The tags the item carries. */
        virtual std::vector<juce::Uuid> getTags (const CloudItem& item) = 0;

        /** The item's analysis values; absentValues() for an item without a row. */
        virtual AttributeValues getAttributes (const CloudItem& item) = 0;

        /** The item's tempo ("bpm"); 0 for none. */
        virtual double getTempo (const CloudItem& item) = 0;

        /** The thread ends: release what belongs to it (its library connection). */
        virtual void threadEnding() {}
    };

    /** The loader over the main library. */
    class DatabaseSelectionLoader : public SelectionLoader
    {
    public:
        explicit DatabaseSelectionLoader (LocalSampleDatabase* mainLibrary);
        CloudItem resolve (const CloudItem& item) override;
        std::vector<juce::Uuid> getTags (const CloudItem& item) override;
        AttributeValues getAttributes (const CloudItem& item) override;
        double getTempo (const CloudItem& item) override;
        void threadEnding() override;

    private:
        LocalSampleDatabase* const library;
    };

    //==============================================================================
    /** The tag management page: a "Manage Tags" header band with "Back", over the tag manager. */
    class ManageTagsComponent : public juce::Component
    {
    public:
        /** Paints "Back"; a click clears the sidebar's manage-tags flag. */
        class BackButton : public juce::Button
        {
        public:
            explicit BackButton (ManageTagsComponent& owner);
            void clicked() override;
            void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

        private:
            ManageTagsComponent& page;
        };

        ManageTagsComponent (SidebarInner& frame, const SystemContext& services);
        ~ManageTagsComponent() override;

        BackButton& getBackButton() noexcept { return backButton; }
        SvTagManagerView& getTagManagerView() noexcept { return *tagManager; }
        SidebarInner& getFrame() const noexcept { return frame; }

        static constexpr int headerHeight = 34;
        static constexpr int margin = 10;

        /** @internal */
        void paint (juce::Graphics& g) override;
        /** @internal */
        void resized() override;

    private:
        SidebarInner& frame;
        BackButton backButton{*this};
        std::unique_ptr<SvTagManagerView> tagManager;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ManageTagsComponent)
    };

    //==============================================================================
    /** Builds the panels, registers with the selection model, the browser component's keys and
        the library's change notices, and starts the thread.
    */
    SidebarInner (const AppServices& appServices, const SystemContext& services, juce::Component& browserView,
                  PropertiesSidebar& sidebar);

    /** Leaves what it registered with and stops the thread (20 s limit). */
    ~SidebarInner() override;

    //==============================================================================
    /** Gives the header the pending items and rebuilds it, then wakes the loading thread. */
    void refresh();

    /** What the sidebar's 50 ms timer calls: checks whether the sidebar shows, then refreshes. */
    void updateSections();

    /** Re-reads whether the sidebar shows (message thread) and wakes the thread when it now does. */
    void updateShowingFlag();

    /** The value the loading thread reads. */
    bool isShowingForLoading() const noexcept { return showing.load(); }

    //==============================================================================
    /** The tag states of the selection: 1 every item has the tag, 2 some have it. Message thread. */
    svsdk::TagStateHolder& getTagStates() noexcept { return tagStates; }

    /** The items last reported by the provider. */
    std::vector<CloudItem> getPendingItems() const;

    /** The analysis values last loaded, one record per item. */
    std::vector<AttributeValues> getAttributes() const;

    /** How often loaded results reached the panels (the async update ran). Message thread. */
    int getNumDeliveries() const noexcept { return deliveries; }

    /** How often the thread woke to a load it skipped because the sidebar was not showing. */
    int getNumLoadsSkippedWhileHidden() const noexcept { return hiddenSkips.load(); }

    /** How often a loaded tag-state map replaced the shown one. Message thread. */
    int getNumTagStateInstalls() const noexcept { return tagStateInstalls; }

    /** The provider of the selection the frame follows, or null. */
    CloudItemSelectionProvider* getProvider() const { return provider.get(); }

    /** The services copy the panels use. */
    const SystemContext& getServices() const noexcept { return services; }

    /** The browser's page services the frame was made with (options, user-content covers). */
    const AppServices& getPageServices() const noexcept { return appServices; }

    PropertiesSidebar& getSidebar() const noexcept { return sidebar; }
    DelayedUpdateCall& getDelayedRefresh() noexcept { return delayedRefresh; }
    PropertiesSelectionEdits& getEdits() noexcept { return edits; }

    /** The column's panels as components, top to bottom: header, tags section, attributes view,
        file information.
    */
    std::array<juce::Component*, 4> getColumnPanels() const;

    FilanameAndWaveformComponent& getHeader() noexcept { return *header; }
    AudioAttributesComponent& getAttributesView() noexcept { return *attributesView; }
    FileInformationComponent& getFileInformation() noexcept { return *fileInformation; }
    juce::Component& getTagsSection() noexcept { return *tagsSection; }
    ManageTagsComponent& getManageTagsPage() noexcept { return *manageTagsPage; }

    /** Replaces what the thread reads the library with (tests gate it); takes effect at the
        next load.
    */
    void setLoader (std::shared_ptr<SelectionLoader> newLoader);

    /** Called once a tempo edit has completed, with the provider's current selection, so that
        the loop editor session (when there is one) reloads those items and is saved when it has a
        file. Empty: nothing to reload.
    */
    std::function<void (const std::vector<CloudItem>&)> onItemsRetimed;

    //==============================================================================
    /** The variable-height operation: lays the column out at the width, returns the height. */
    int getHeightForWidth (int width) override;

    /** @internal */
    void tagStatesChanged() override {}
    /** @internal A tag added or removed by the user: applied to the whole selection. */
    void tagStateChanged (const juce::Uuid& tag, bool included) override;
    /** @internal */
    void selectionChanged (CloudItemSelectionProvider* newProvider) override;
    /** @internal */
    void selectionCleared() override;
    /** @internal */
    void cloudItemsChanged (CloudItemNotifier& notifier, int flags) override;
    /** @internal */
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    /** @internal */
    bool keyStateChanged (bool, juce::Component*) override { return false; }
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void visibilityChanged() override;
    /** @internal */
    void parentHierarchyChanged() override;

private:
    class ShowingWatch;
    class TagStatesInstaller;

    void run() override;
    void handleAsyncUpdate() override;
    void installLoadedTagStates();
    bool computeShowing() const;
    int layOut (int width);
    void tempoEntered (double bpm);

    svsdk::TagStateHolder tagStates;
    DelayedUpdateCall delayedRefresh;
    const AppServices appServices;
    const SystemContext services;
    PropertiesSidebar& sidebar;
    juce::Component& browserView;
    PropertiesSelectionEdits edits;
    bool panelsNeedItems = false;          // items lock
    std::vector<CloudItem> pendingItems;   // items lock
    std::vector<AttributeValues> attributes; // attributes lock
    std::vector<AttributeItemFacts> itemFacts; // attributes lock, one per item of the load
    juce::WeakReference<CloudItemSelectionProvider> provider;
    std::unique_ptr<FilanameAndWaveformComponent> header;
    std::unique_ptr<AudioAttributesComponent> attributesView;
    std::unique_ptr<FileInformationComponent> fileInformation;
    std::unique_ptr<juce::Component> tagsSection;
    std::unique_ptr<ManageTagsComponent> manageTagsPage;
    VerticalLayout layout{*this};
    juce::CriticalSection itemsLock, tagStatesLock, attributesLock;
    bool itemsChanged = false; // items lock
    std::atomic<bool> itemsChangedFlag{false}; // mirrors itemsChanged for the checks between items
    std::atomic<bool> showing{false};
    std::atomic<bool> hasProvider{false}; // the provider reference, for the thread's look
    int deliveries = 0, tagStateInstalls = 0;
    std::atomic<int> hiddenSkips{0};
    std::shared_ptr<SelectionLoader> loader; // items lock
    std::unique_ptr<std::map<juce::Uuid, int>> loadedTagStates; // tag states lock; installed on the message thread
    std::unique_ptr<ShowingWatch> showingWatch;
    std::unique_ptr<TagStatesInstaller> tagStatesInstaller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidebarInner)
};
