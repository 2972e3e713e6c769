/*
 * Keeps the sidebar's column in step with the browser's selection. A new selection or a library
 * change leads to refresh, which updates the header, raises the change flags and wakes run on the
 * loading thread. That thread takes a snapshot of the items, publishes their tag states and then
 * their analysis values, and two async updaters carry the results back to the message thread.
 * Separate locks guard the pending items, the loaded tag states and the loaded values. Edits go
 * the other way, from the panels and keys through PropertiesSelectionEdits to the provider's
 * selection.
 */
#include "sv_sidebar_inner.h"

#include "sv_audio_attributes_view.h"
#include "sv_file_information_view.h"
#include "sv_properties_header.h"
#include <browser/sv_tag_shortcut_map.h>
#include "sv_tags_panel.h"
#include <preferences/sv_tag_manager_view.h>

#include <database/local_sample_database.h>
#include <database/sv_database_ids.h>
#include <database/z_sqlite.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>

namespace
{
juce::Font sidebarInnerFont (const char* style, float height)
{
    // The embedded face is not known to the system by name, so it is handed to the font directly.
    if (auto face = findEmbeddedTypeface (juce::Font ("Montserrat", style, height)))
        return juce::Font (face).withHeight (height);

    // The fallback keeps the height but ignores the requested style: it is bold in every case.
    return juce::Font (height, juce::Font::bold);
}

// Puts the holder into the same form as a loaded map, so that installLoadedTagStates can compare
// the two. Tags in neither state 1 nor state 2 are left out, as they are in a loaded map.
std::map<juce::Uuid, int> currentTagStateMap (const svsdk::TagStateHolder& holder)
{
    std::map<juce::Uuid, int> map;

    for (int state : {1, 2})
        for (const auto& tag : holder.getTagsWithState (state))
            map[tag] = state;

    return map;
}
} // namespace

//==============================================================================
/** Keeps the frame's showing flag up to date where no component call tells: a window being
    minimised or restored, an ancestor hidden or shown.
*/
class PropertiesSidebar::SidebarInner::ShowingWatch : private juce::Timer
{
public:
    // Polls twice a second, so a change that no component call reports is noticed about half a
    // second later at most while the message thread is free.
    explicit ShowingWatch (SidebarInner& frameToWatch) : frame (frameToWatch) { startTimer (500); }
    ~ShowingWatch() override { stopTimer(); }

private:
    void timerCallback() override { frame.updateShowingFlag(); }

    SidebarInner& frame;
};

/** Installs the tag states that the loading thread computed, on the message thread. */
class PropertiesSidebar::SidebarInner::TagStatesInstaller : public juce::AsyncUpdater
{
public:
    // Separate from the frame's own async update, so that tag states can reach the panels before
    // the slower analysis values are read.
    explicit TagStatesInstaller (SidebarInner& frameToUse) : frame (frameToUse) {}
    // A posted update must not reach the frame while it is being destroyed.
    ~TagStatesInstaller() override { cancelPendingUpdate(); }

private:
    void handleAsyncUpdate() override { frame.installLoadedTagStates(); }

    SidebarInner& frame;
};

//==============================================================================
PropertiesSidebar::SidebarInner::DelayedUpdateCall::DelayedUpdateCall (std::function<void()> callbackToRun)
    : callback (std::move (callbackToRun)), clock ([] { return juce::Time::currentTimeMillis(); })
{
}

PropertiesSidebar::SidebarInner::DelayedUpdateCall::~DelayedUpdateCall()
{
    stopTimer();
}

// The last run time starts at 0, so with the real clock the first trigger runs at once. After a
// run at 0 s, triggers at 3 s and 4 s give a single run at 6 s. A steady burst cannot postpone the
// run for ever: the first trigger more than 10 s after the last run does not wait.
void PropertiesSidebar::SidebarInner::DelayedUpdateCall::trigger()
{
    if ((double)(clock() - lastRunTime) * 0.001 > runAtOnceAfterSeconds)
        run();
    else
        startTimer (delayMs);
}

void PropertiesSidebar::SidebarInner::DelayedUpdateCall::run()
{
    // Recorded before the callback, so a trigger made from inside it already counts from this run.
    // Stopping the timer makes the wait a single shot and drops one still pending when trigger
    // runs at once.
    lastRunTime = clock();
    stopTimer();

    if (callback)
        callback();
}

void PropertiesSidebar::SidebarInner::DelayedUpdateCall::timerCallback()
{
    run();
}

//==============================================================================
PropertiesSidebar::SidebarInner::DatabaseSelectionLoader::DatabaseSelectionLoader (LocalSampleDatabase* mainLibrary)
    : library (mainLibrary)
{
}

CloudItem PropertiesSidebar::SidebarInner::DatabaseSelectionLoader::resolve (const CloudItem& item)
{
    return library != nullptr ? item.resolve (*library) : item;
}

std::vector<juce::Uuid> PropertiesSidebar::SidebarInner::DatabaseSelectionLoader::getTags (const CloudItem& item)
{
    return item.isValid() ? item.getTagUuids() : std::vector<juce::Uuid>();
}

// Reads from the item's own database, which need not be the library given to the loader. An
// invalid item, one without a database and one without a row all give the absent values, so the
// caller still gets one record per item.
AttributeValues PropertiesSidebar::SidebarInner::DatabaseSelectionLoader::getAttributes (const CloudItem& item)
{
    auto* database = item.isValid() ? item.getDatabase() : nullptr;
    const auto row = database != nullptr ? item.getRowId() : 0;

    if (row <= 0)
        return FastAttributes::absentValues();

    return database->getFastAttributes().getValue (row);
}

double PropertiesSidebar::SidebarInner::DatabaseSelectionLoader::getTempo (const CloudItem& item)
{
    return item.isValid() ? item.getAttributeDouble (DatabaseIds::bpm) : 0.0;
}

void PropertiesSidebar::SidebarInner::DatabaseSelectionLoader::threadEnding()
{
    // The connection is looked up by the calling thread's id, so this has to run on the loading
    // thread itself, as its last act.
    if (library != nullptr)
        library->getDb().retireConnection ((juce::uint64)(juce::pointer_sized_uint)juce::Thread::getCurrentThreadId());
}

//==============================================================================
PropertiesSidebar::SidebarInner::ManageTagsComponent::BackButton::BackButton (ManageTagsComponent& owner)
    : juce::Button ("back"), page (owner)
{
}

void PropertiesSidebar::SidebarInner::ManageTagsComponent::BackButton::clicked()
{
    // Only the flag changes here; layOut reads it and swaps the page for the column.
    page.getFrame().getSidebar().setManageTags (false);
}

void PropertiesSidebar::SidebarInner::ManageTagsComponent::BackButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.setFont (sidebarInnerFont ("Semibold", 14.0f));
    g.setColour (SvColours::sidebarTextButton);
    g.drawText ("Back", getLocalBounds(), juce::Justification::centredRight, false);
}

PropertiesSidebar::SidebarInner::ManageTagsComponent::ManageTagsComponent (SidebarInner& frameToUse,
                                                                          const SystemContext& services)
    : frame (frameToUse), tagManager (std::make_unique<SvTagManagerView> (services))
{
    addAndMakeVisible (backButton);
    addAndMakeVisible (*tagManager);
}

// Defined here because the header only forward-declares SvTagManagerView, and the unique_ptr needs
// the complete type to delete it.
PropertiesSidebar::SidebarInner::ManageTagsComponent::~ManageTagsComponent() = default;

void PropertiesSidebar::SidebarInner::ManageTagsComponent::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::sidebarBg);
    g.setColour (SvColours::propertiesSidebarFilenameAndWaveformBg);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    g.setFont (sidebarInnerFont ("Bold", 15.0f));
    g.setColour (SvColours::sidebarHeading);
    g.drawText ("Manage Tags", margin, 0, getWidth() - 2 * margin, juce::jmin (getHeight(), headerHeight),
                juce::Justification::centredLeft, true);
}

void PropertiesSidebar::SidebarInner::ManageTagsComponent::resized()
{
    // At 300 by 400 the inner width is 280, the button sits at x = 240 with a width of 50, and the
    // tag manager gets 400 - 34 - 10 = 356 in height. The limits keep sizes from going negative
    // while the page is still tiny.
    const auto innerWidth = juce::jmax (0, getWidth() - 2 * margin);
    const auto bandHeight = juce::jmin (getHeight(), headerHeight);
    const auto buttonWidth = juce::jmin (50, innerWidth);

    backButton.setBounds (margin + innerWidth - buttonWidth, 0, buttonWidth, bandHeight);
    tagManager->setBounds (margin, bandHeight, innerWidth, juce::jmax (0, getHeight() - bandHeight - margin));
}

//==============================================================================
PropertiesSidebar::SidebarInner::SidebarInner (const AppServices& appServicesToUse, const SystemContext& servicesToCopy,
                                               juce::Component& browser, PropertiesSidebar& owner)
    : juce::Thread ("SidebarInner"),
      delayedRefresh ([this] { refresh(); }),
      appServices (appServicesToUse),
      services (servicesToCopy),
      sidebar (owner),
      browserView (browser),
      edits (servicesToCopy.serverQueue, servicesToCopy.itemOperations),
      loader (std::make_shared<DatabaseSelectionLoader> (servicesToCopy.localDatabase))
{
    // The panels receive the member copy of the services, not the constructor's argument. The copy
    // is declared before the panels and so is destroyed after them.
    header = std::make_unique<FilanameAndWaveformComponent> (services, *this);
    attributesView = std::make_unique<AudioAttributesComponent> (services);
    fileInformation = std::make_unique<FileInformationComponent> (services);
    // The tag rows draw through the tag look-and-feel and name their categories from the
    // catalogue; a frame made without them keeps an empty section.
    if (services.tagManager != nullptr && services.tagLookAndFeel != nullptr)
        tagsSection = std::make_unique<PropertiesSidebarTags> (services, tagStates, &sidebar);
    else
        tagsSection = std::make_unique<juce::Component> ("tags");

    manageTagsPage = std::make_unique<ManageTagsComponent> (*this, services);
    tagStatesInstaller = std::make_unique<TagStatesInstaller> (*this);

    for (auto* child : std::initializer_list<juce::Component*>{header.get(), attributesView.get(), fileInformation.get(),
                                                               tagsSection.get(), manageTagsPage.get()})
        addAndMakeVisible (child);

    // Only these two panels vary in height; the header and the file information have fixed heights
    // in layOut.
    layout.addItem (tagsSection.get());
    layout.addItem (attributesView.get());

    tagStates.addListener (this);

    if (appServices.selectionManager != nullptr)
        appServices.selectionManager->addListener (this);

    browserView.addKeyListener (this);

    if (services.itemNotifier != nullptr)
        services.itemNotifier->addListener (this);

    attributesView->setTempoCallback ([this] (double bpm) { tempoEntered (bpm); });

    showingWatch = std::make_unique<ShowingWatch> (*this);
    // Started last, because run uses the loader and the tag states installer, and both must exist
    // by then.
    startThread();
}

PropertiesSidebar::SidebarInner::~SidebarInner()
{
    // The order matters: first leave everything that could report a new selection, key or change,
    // then end the thread, and only then drop the updates it may have posted.
    browserView.removeKeyListener (this);

    if (appServices.selectionManager != nullptr)
        appServices.selectionManager->removeListener (this);

    if (services.itemNotifier != nullptr)
        services.itemNotifier->removeListener (this);

    tagStates.removeListener (this);
    showingWatch.reset();

    signalThreadShouldExit();
    // Wakes the thread from its 5 s wait so that it sees the exit flag at once.
    notify();
    stopThread (20000);

    cancelPendingUpdate();
    // Destroyed after the thread has stopped, since run calls it to post tag states.
    tagStatesInstaller.reset();
}

//==============================================================================
void PropertiesSidebar::SidebarInner::refresh()
{
    {
        // The items and both change flags are updated under one lock, so run cannot take the new
        // items and miss the flags, or the reverse.
        const juce::ScopedLock sl (itemsLock);
        header->setItems (pendingItems);
        header->rebuild();
        itemsChanged = true;
        itemsChangedFlag = true;
    }

    // The signal is kept if the thread is busy: its next wait then returns at once, so a refresh
    // made during a load is not lost.
    notify();
}

void PropertiesSidebar::SidebarInner::updateSections()
{
    // Comes first so that the thread woken by refresh finds the current flag.
    updateShowingFlag();
    refresh();
}

bool PropertiesSidebar::SidebarInner::computeShowing() const
{
    return isShowing();
}

void PropertiesSidebar::SidebarInner::updateShowingFlag()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const bool nowShowing = computeShowing();

    // Wakes the thread only on the change from hidden to showing; repeated calls while showing
    // merely store the same value.
    if (nowShowing && !showing.exchange (nowShowing))
        notify(); // a load skipped while hidden can run now
    else
        showing = nowShowing;
}

std::vector<CloudItem> PropertiesSidebar::SidebarInner::getPendingItems() const
{
    const juce::ScopedLock sl (itemsLock);
    return pendingItems;
}

std::vector<AttributeValues> PropertiesSidebar::SidebarInner::getAttributes() const
{
    const juce::ScopedLock sl (attributesLock);
    return attributes;
}

std::array<juce::Component*, 4> PropertiesSidebar::SidebarInner::getColumnPanels() const
{
    return {header.get(), tagsSection.get(), attributesView.get(), fileInformation.get()};
}

void PropertiesSidebar::SidebarInner::setLoader (std::shared_ptr<SelectionLoader> newLoader)
{
    // run copies the pointer under this lock when a load starts, so a load under way keeps its
    // loader alive and finishes with it.
    const juce::ScopedLock sl (itemsLock);
    loader = std::move (newLoader);
}

//==============================================================================
void PropertiesSidebar::SidebarInner::selectionChanged (CloudItemSelectionProvider* newProvider)
{
    // The weak reference is for the message thread; the thread reads only the atomic hasProvider.
    provider = newProvider;
    hasProvider = newProvider != nullptr;

    {
        const juce::ScopedLock sl (itemsLock);
        pendingItems = newProvider != nullptr ? newProvider->getSelectedItems (0) : std::vector<CloudItem>();
        // Makes the next handleAsyncUpdate hand the items to the attributes and file information
        // views. The header gets them at once through refresh, the other two when the load has
        // finished.
        panelsNeedItems = true;
    }

    refresh();
}

void PropertiesSidebar::SidebarInner::selectionCleared()
{
    provider = nullptr;
    // run loads nothing without a provider, so the panels are emptied directly below instead of by
    // a load.
    hasProvider = false;

    {
        const juce::ScopedLock sl (itemsLock);
        pendingItems.clear();

        // A load still under way belongs to the items gone: it is abandoned.
        itemsChanged = true;
        itemsChangedFlag = true;
        panelsNeedItems = false;

        header->setItems ({});
        header->rebuild();
        attributesView->setItems ({});
        fileInformation->setItems ({});
    }

    {
        const juce::ScopedLock sl (tagStatesLock);
        // A map loaded but not yet installed belongs to the old selection; with it gone, a posted
        // install finds null and returns.
        loadedTagStates.reset();
    }

    // Replaced as a whole, as in installLoadedTagStates, so that no per-tag call starts an edit.
    tagStates = svsdk::TagStateHolder();

    {
        const juce::ScopedLock sl (attributesLock);
        attributes.clear();
        attributesView->setAttributes ({});
    }

    // Empty panels may have other heights, so the column is laid out again.
    resized();
}

void PropertiesSidebar::SidebarInner::cloudItemsChanged (CloudItemNotifier&, int)
{
    // The refresh does not set panelsNeedItems, so a change in the library reloads tag states and
    // values without asking for the items to be handed to the lower panels again.
    delayedRefresh.trigger();
}

//==============================================================================
void PropertiesSidebar::SidebarInner::tagStateChanged (const juce::Uuid& tag, bool included)
{
    // The provider is null once it is gone, and applyTag then starts nothing.
    edits.applyTag (provider.get(), tag, included);
}

bool PropertiesSidebar::SidebarInner::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Decides by the states now shown: with three items selected and the tag on two of them the
    // state is 2, so the key adds it to all; pressed again at state 1, it removes it. A key
    // without a tag returns false and stays available to others.
    return edits.applyShortcut (provider.get(), services.tagShortcuts, key,
                                [this] (const juce::Uuid& tag)
                                {
                                    const juce::ScopedLock sl (tagStatesLock);
                                    return tagStates.getTagState (tag);
                                });
}

void PropertiesSidebar::SidebarInner::tempoEntered (double bpm)
{
    // The operation may outlast the frame, hence the safe pointer, which is checked before
    // anything else is touched.
    edits.setTempo (provider.get(), bpm,
                    [safeThis = juce::Component::SafePointer<SidebarInner> (this)]
                    {
                        if (safeThis == nullptr)
                            return;

                        {
                            const juce::ScopedLock sl (safeThis->itemsLock);
                            safeThis->panelsNeedItems = true;
                        }

                        // Hands the pending items out again without waiting for the load that
                        // refresh then starts.
                        safeThis->triggerAsyncUpdate();
                        safeThis->refresh();

                        if (auto* current = safeThis->provider.get(); current != nullptr && safeThis->onItemsRetimed)
                            safeThis->onItemsRetimed (current->getSelectedItems (0));
                    });
}

//==============================================================================
void PropertiesSidebar::SidebarInner::run()
{
    while (!threadShouldExit())
    {
        // Wakes on notify or after 5 s. The checks that follow make a wake-up without work cheap.
        wait (5000);

        if (threadShouldExit())
            break;

        if (!hasProvider.load())
            continue;

        // Tested before the change flags are lowered, so the load stays pending and runs when
        // updateShowingFlag wakes the thread.
        if (!showing.load())
        {
            ++hiddenSkips;
            continue;
        }

        std::vector<CloudItem> items;
        std::shared_ptr<SelectionLoader> source;

        {
            const juce::ScopedLock sl (itemsLock);

            if (!itemsChanged)
                continue;

            // The copy is taken and the flags are lowered in one step: any change after this
            // raises itemsChangedFlag again and abandons the load.
            items = pendingItems;
            itemsChanged = false;
            itemsChangedFlag = false;
            source = loader;
        }

        if (source == nullptr)
            continue;

        // A newer selection (or the end) abandons the load between two items.
        const auto abandoned = [this] { return itemsChangedFlag.load() || threadShouldExit(); };
        bool stopped = false;

        for (auto& item : items)
        {
            // Changes only the thread's own copy; pendingItems keeps the items as the provider
            // gave them.
            item = source->resolve (item);

            if ((stopped = abandoned()))
                break;
        }

        // Nothing has been published yet, so the results are simply dropped. After a refresh the
        // next wait returns at once; when the thread is to end, the loop condition stops it.
        if (stopped)
            continue;

        // How many of the selected items carry each tag.
        std::map<juce::Uuid, int> counts;
        std::vector<AttributeItemFacts> facts;
        facts.reserve (items.size());

        for (const auto& item : items)
        {
            const auto tags = source->getTags (item);

            for (const auto& tag : tags)
                ++counts[tag];

            // What the attributes view needs to choose its rows, read here with the tags so the
            // message thread makes no library reads per item.
            const auto tempo = source->getTempo (item);
            facts.push_back ({tempo, CloudItem::isLoop (tempo, tags)});

            if ((stopped = abandoned()))
                break;
        }

        if (stopped)
            continue;

        auto states = std::make_unique<std::map<juce::Uuid, int>>();

        // With three items, a tag counted 3 times gets state 1 and a tag counted once gets state
        // 2. Tags that no item carries are absent from the map. For a single item every tag found
        // has state 1.
        for (const auto& [tag, count] : counts)
            if (count > 0)
                (*states)[tag] = count == (int)items.size() ? 1 : 2;

        {
            const juce::ScopedLock sl (tagStatesLock);
            // Replaces a map not yet installed; only the latest one matters.
            loadedTagStates = std::move (states);
        }

        // Posted before the analysis values are read, so the tags section does not wait for them.
        tagStatesInstaller->triggerAsyncUpdate();

        if (abandoned())
            continue;

        std::vector<AttributeValues> values;
        values.reserve (items.size());

        for (const auto& item : items)
        {
            // One record per item in the order of the items, including items without stored
            // values.
            values.push_back (source->getAttributes (item));

            if ((stopped = abandoned()))
                break;
        }

        if (stopped)
            continue;

        {
            // Values and facts are stored under one lock, so handleAsyncUpdate sees both from the
            // same load.
            const juce::ScopedLock sl (attributesLock);
            attributes = std::move (values);
            itemFacts = std::move (facts);
        }

        // When a newer selection has arrived in the meantime, its own load posts the update.
        if (!itemsChangedFlag.load())
            triggerAsyncUpdate();
    }

    std::shared_ptr<SelectionLoader> source;

    {
        const juce::ScopedLock sl (itemsLock);
        source = loader;
    }

    // Called here, on the ending thread, because the loader finds the connection by the current
    // thread's id.
    if (source != nullptr)
        source->threadEnding();
}

void PropertiesSidebar::SidebarInner::installLoadedTagStates()
{
    std::unique_ptr<std::map<juce::Uuid, int>> loaded;

    {
        const juce::ScopedLock sl (tagStatesLock);
        // Moving the map out leaves null, so each loaded map is installed at most once.
        loaded = std::move (loadedTagStates);
    }

    // A reload that found the same states ends here, which spares the listeners a notification.
    if (loaded == nullptr || *loaded == currentTagStateMap (tagStates))
        return;

    // Assigned as a whole: the holder then tells its listeners once, asynchronously, and makes
    // no per-tag calls, which would read as the user toggling those tags.
    svsdk::TagStateHolder replacement;

    for (const auto& [tag, state] : *loaded)
        replacement.setTagState (tag, state);

    tagStates = replacement;
    ++tagStateInstalls;
}

void PropertiesSidebar::SidebarInner::handleAsyncUpdate()
{
    std::vector<CloudItem> items;
    bool giveItems = false;

    {
        const juce::ScopedLock sl (itemsLock);

        // Reads and clears the request in one step under the lock, so each request hands the items
        // over once. The flag is separate from the values, which are delivered on every update.
        if (std::exchange (panelsNeedItems, false))
        {
            items = pendingItems;
            giveItems = true;
        }
    }

    // Held until the end, because run may replace the values and facts while the views are reading
    // them.
    const juce::ScopedLock sl (attributesLock);

    if (giveItems)
    {
        fileInformation->setItems (items);

        // The facts belong to the load just delivered; a selection that changed in between
        // (its own load follows) has them read here instead.
        if (itemFacts.size() == items.size())
            attributesView->setItems (items, itemFacts);
        else
            attributesView->setItems (items);
    }

    attributesView->setAttributes (attributes);

    ++deliveries;
    resized();
}

//==============================================================================
void PropertiesSidebar::SidebarInner::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::sidebarBg);
}

void PropertiesSidebar::SidebarInner::resized()
{
    // layOut places the panels and returns the height they need. Once the frame has that height
    // the two agree, and no further change is reported.
    if (layOut (getWidth()) != getHeight())
        heightChanged();
}

void PropertiesSidebar::SidebarInner::visibilityChanged()
{
    updateShowingFlag();
}

void PropertiesSidebar::SidebarInner::parentHierarchyChanged()
{
    updateShowingFlag();
}

int PropertiesSidebar::SidebarInner::getHeightForWidth (int width)
{
    // Not a mere query: the panels are actually moved and shown or hidden for this width.
    return layOut (width);
}

int PropertiesSidebar::SidebarInner::layOut (int width)
{
    constexpr int left = 13, top = 8, gap = 8, bottom = 10;
    // A width of 300 leaves a column of 264: 13 on the left and 23 on the right.
    const auto columnWidth = juce::jmax (0, width - 36); // 23 on the right for the scroll bar

    const bool managing = sidebar.isManagingTags();
    manageTagsPage->setVisible (managing);

    for (auto* panel : getColumnPanels())
        panel->setVisible (!managing);

    if (managing)
    {
        auto* ancestor = findParentComponentOfClass<PropertiesSidebar>();
        // In a sidebar 620 high the page gets 600 and the frame 8 + 600 + 10 = 618, which still
        // fits without scrolling. The 400 serves a frame that is not inside a sidebar.
        const auto pageHeight = ancestor != nullptr ? ancestor->getHeight() - 20 : 400;
        manageTagsPage->setBounds (left, top, columnWidth, pageHeight);
        return top + pageHeight + bottom;
    }

    // Comes before the positions below, which read the current heights of the tags section and the
    // attributes view.
    layout.setWidth (columnWidth);
    header->setBounds (left, top, columnWidth, 116);
    // 132 is the top 8, the header's 116 and a gap of 8. With a tags section 100 high and an
    // attributes view 200 high, the view starts at 240, the file information at 448, and the
    // returned height is 624.
    tagsSection->setBounds (left, 132, columnWidth, tagsSection->getHeight());
    attributesView->setTopLeftPosition (left, tagsSection->getBottom() + gap);
    fileInformation->setBounds (left, attributesView->getBottom() + gap, columnWidth, 166);
    return fileInformation->getBottom() + bottom;
}
