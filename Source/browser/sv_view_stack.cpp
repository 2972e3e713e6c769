#include "sv_view_stack.h"

#include "sv_custom_url_handler.h"
#include <ui/sv_layout_holder.h>

#include <foundation/sv_garbage_collector.h>
#include <foundation/sv_log_event.h>
#include <zel/zel_app_options.h>
#include <zel/zel_listener_calls.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>

ViewStack::ViewStack (const SystemContext& servicesToUse, LayoutHolder& layoutHolderToUse,
                      ApplicationCommands& commands, std::function<void (bool, bool)> setPlayerVisibleToUse)
    : sidebarManager (servicesToUse, commands),
      layoutHolder (layoutHolderToUse),
      services (servicesToUse),
      setPlayerVisible (std::move (setPlayerVisibleToUse))
{
}

ViewStack::~ViewStack()
{
    previousPages.clear();

    // Last to first, as removeAllLayers() closes them, but without showing the neighbours of
    // pages that are going anyway.
    while (!layers.empty())
    {
        auto page = std::move (layers.back());
        layers.pop_back();

        if (auto* component = page->getComponent())
            removeChildComponent (component);

        deletePage (std::move (page));
    }

    listeners.clear();
}

//==============================================================================
bool ViewStack::addLayer (ViewStackLayer* layer, bool makeCurrent)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::unique_ptr<ViewStackLayer> owned (layer);

    if (owned == nullptr)
        return false;

    if ((int)layers.size() > maxTabs)
    {
        SV_LOG_EVENT ({}, Criticality::error,
                      "You have reached the maximum number of tabs (32) please close some tabs and try again")
            .post();
        deletePage (std::move (owned));
        return false;
    }

    layers.push_back (std::move (owned));

    if (makeCurrent && restoringPages)
    {
        // Hidden in place, as a page that was shown and then covered by the next one: only the
        // last of a restore's pages is shown, once they are all there.
        if (auto* component = layer->getComponent())
        {
            component->setVisible (false);
            addChildComponent (component);
            component->setBounds (getLocalBounds());
        }

        restoredPages.push_back (layer);
    }
    else if (makeCurrent)
    {
        if (auto* current = getCurrentLayer(); current != nullptr && current != layer)
            current->setShowing (false);

        showLayer (layer);

        if (auto* component = layer->getComponent())
            component->toFront (false);
    }
    else
    {
        refreshCurrentLayer();
    }

    // The refresh has handed the current page's provider to the selection model already; handing
    // it again would drop a selection notice the page raised while being shown.

    // The first page offered in the background is current all the same.
    if (auto* current = getCurrentLayer())
        current->setShowing (true);

    postMessage (std::make_unique<PagesChangedMessage>());
    postMessage (std::make_unique<PageAddedMessage>());
    return true;
}

void ViewStack::showLayer (ViewStackLayer* layer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto index = juce::jmax (0, indexOf (layer));
    auto* left = getCurrentLayer();

    if (left != nullptr)
    {
        left->setLastSidebar (sidebarManager.getCurrentSidebar());
        left->setShowing (false);
    }

    currentIndex = index;
    rememberPageLeft (left, getCurrentLayer());
    refreshCurrentLayer();

    if (auto* current = getCurrentLayer())
    {
        current->setShowing (true);
        chooseSidebarFor (*current);
    }
}

bool ViewStack::showPreviousLayer()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (previousPages.empty())
        return false;

    const juce::ScopedValueSetter<bool> back (goingBack, true);
    showLayer (previousPages.back());
    return true;
}

void ViewStack::rememberPageLeft (ViewStackLayer* left, ViewStackLayer* shown)
{
    forgetPage (shown);

    if (left != nullptr && left != shown && !goingBack)
    {
        forgetPage (left);
        previousPages.push_back (left);
    }
}

void ViewStack::forgetPage (const ViewStackLayer* page)
{
    previousPages.erase (std::remove (previousPages.begin(), previousPages.end(), page), previousPages.end());
}

void ViewStack::chooseSidebarFor (ViewStackLayer& layer)
{
    if (ViewStackSidebarManager::isMainWindowNarrow (services))
    {
        sidebarManager.showSidebar (ViewStackSidebarManager::getNoSidebarName());
        return;
    }

    auto sidebar = layer.getLastSidebar();

    if (sidebar.isNull())
    {
        auto* options = services.appOptions != nullptr ? services.appOptions : zel::getAppOptions();
        const auto selected = options != nullptr ? options->getValue (SettingsKeys::selected_sidebar).toString()
                                                 : juce::String();

        // An empty text makes no identifier; no sidebar is registered under it anyway.
        if (selected.isNotEmpty())
            sidebar = selected;
    }

    if (sidebar.isValid())
        sidebarManager.showSidebar (sidebar);
}

void ViewStack::showLayerAt (int index)
{
    if (!layers.empty())
        showLayer (layers[(size_t)juce::jlimit (0, (int)layers.size() - 1, index)].get());
}

void ViewStack::showLayerForComponent (juce::Component* component)
{
    for (auto& layer : layers)
    {
        if (layer->getComponent() == component)
        {
            showLayer (layer.get());
            return;
        }
    }
}

ViewStackLayer* ViewStack::showLayerNamed (const juce::String& name)
{
    for (auto& layer : layers)
    {
        if (auto* component = layer->getComponent(); component != nullptr && component->getName() == name)
        {
            showLayer (layer.get());
            return layer.get();
        }
    }

    return nullptr;
}

void ViewStack::removeLayer (ViewStackLayer* layer)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Back to the browser's own sources before the page's go with it.
    layoutHolder.setActiveSources (nullptr, true, true);

    const auto removed = indexOf (layer);
    auto* previousCurrent = removed != currentIndex ? getCurrentLayer() : nullptr;

    if (removed >= 0)
    {
        // Out of the list before it is deleted, so that nothing it does while going finds it.
        auto owned = std::move (layers[(size_t)removed]);
        layers.erase (layers.begin() + removed);
        forgetPage (owned.get());

        if (auto* component = owned->getComponent())
            removeChildComponent (component);

        // The selection model holds its provider weakly: it stops following the page's provider
        // as it is deleted, and never mistakes a later provider at the same address for it.
        deletePage (std::move (owned));
    }

    const auto next = juce::jlimit (0, juce::jmax (0, (int)layers.size() - 1),
                                    removed < currentIndex ? removed : removed - 1);

    // A page that was current and stays must hear that it no longer is (closing a page left of
    // it shows the closed page's neighbour), so it is still the current one when the next is shown.
    currentIndex = previousCurrent != nullptr ? indexOf (previousCurrent) : next;

    if (!layers.empty())
    {
        showLayer (layers[(size_t)next].get());
    }
    else
    {
        followCurrentSelection();
        zel::callListeners (listeners, [] (Listener& l) { l.currentLayerChanged (0, nullptr); });
    }
}

void ViewStack::moveLayer (int from, int to)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* current = getCurrentLayer();
    auto* currentComponent = current != nullptr ? current->getComponent() : nullptr;
    const auto count = (int)layers.size();

    if (from != to && juce::isPositiveAndBelow (from, count))
    {
        if (!juce::isPositiveAndBelow (to, count))
            to = count - 1;

        auto page = std::move (layers[(size_t)from]);
        layers.erase (layers.begin() + from);
        layers.insert (layers.begin() + to, std::move (page));
    }

    postMessage (std::make_unique<PagesChangedMessage>());
    showLayerForComponent (currentComponent);
}

void ViewStack::removeAllLayers()
{
    while (!layers.empty())
        removeLayer (layers.back().get());
}

ViewStackLayer* ViewStack::getCurrentLayer() const
{
    return getLayer (currentIndex);
}

ViewStackLayer* ViewStack::getLayer (int index) const
{
    return juce::isPositiveAndBelow (index, (int)layers.size()) ? layers[(size_t)index].get() : nullptr;
}

//==============================================================================
void ViewStack::setWorkspacePageRestorers (SearchPageRestorer searchPages, ProductGridFactory productGrids)
{
    searchPageRestorer = std::move (searchPages);
    productGridFactory = std::move (productGrids);
}

void ViewStack::restoreWorkspacePages (const WorkspaceData& workspace)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Copies: the record's tree is shared, and a restorer may touch it while its pages open.
    const auto pages = workspace.getTree().createCopy();
    const auto addresses = workspace.getUrls();

    // Each page would be shown in turn and covered by the next (a layout, a sidebar choice and a
    // notice to every listener per page); only the last one is shown, at the end, and the others
    // keep the sidebar they would have been left with.
    const juce::ScopedValueSetter<bool> restoring (restoringPages, true);
    restoredPages.clear();

    for (const auto& pageState : pages)
    {
        if (pageState.hasType (WorkspaceData::searchPageType))
        {
            if (searchPageRestorer != nullptr)
                searchPageRestorer (pageState);
        }
        else if (pageState.hasType (WorkspaceData::productGridType))
        {
            if (productGridFactory != nullptr)
                if (auto page = productGridFactory (pageState))
                    addLayer (page.release(), true); // the stack owns it from here, also when refused
        }
    }

    restoringPages = false;
    showRestoredPages();

    for (const auto& address : addresses)
    {
        SvURL link (address);
        link.addParameter ("allowDuplicates", "true");
        postMessage (std::make_unique<InternalLinkMessage> (std::move (link)));
    }
}

void ViewStack::showRestoredPages()
{
    std::vector<ViewStackLayer*> restored;
    restored.swap (restoredPages);

    // A restorer may have closed a page it opened.
    restored.erase (std::remove_if (restored.begin(), restored.end(),
                                    [this] (ViewStackLayer* page) { return indexOf (page) < 0; }),
                    restored.end());

    if (restored.empty())
        return;

    auto* last = restored.back();

    if (auto* current = getCurrentLayer(); current != nullptr && current != last)
        current->setShowing (false);

    showLayer (last);

    if (auto* component = last->getComponent())
        component->toFront (false);

    // The sidebar each page would have had when the next one covered it.
    const auto sidebar = sidebarManager.getCurrentSidebar();

    for (auto* page : restored)
        if (page != last)
            page->setLastSidebar (sidebar);
}

//==============================================================================
void ViewStack::resized()
{
    if (auto* current = getCurrentLayer())
        if (auto* component = current->getComponent())
            component->setBounds (getLocalBounds());
}

void ViewStack::focusOfChildComponentChanged (FocusChangeType)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused == this || isParentOf (focused))
        followCurrentSelection();
}

void ViewStack::followCurrentSelection()
{
    auto* current = getCurrentLayer();
    selectionManager.setSelectionProvider (current != nullptr ? current->getSelectionProvider() : nullptr);
}

void ViewStack::refreshCurrentLayer()
{
    followCurrentSelection();
    auto* current = getCurrentLayer();

    if (current == nullptr)
        return;

    for (auto& layer : layers)
    {
        if (auto* component = layer->getComponent())
        {
            if (layer.get() == current)
            {
                addAndMakeVisible (component);
                component->toFront (false);
            }
            else
            {
                component->setVisible (false);
            }
        }
    }

    if (setPlayerVisible != nullptr)
        setPlayerVisible (current->allowsAuditionPlayer(), true);

    layoutHolder.applyLayoutHint (current->getLayoutHint());
    layoutHolder.setActiveSources (current->getFilterSource(), false, true);
    layoutHolder.setActiveSources (current->getAttributeFilterSource(), true, false);

    repaint();
    resized();
    postMessage (std::make_unique<PagesChangedMessage>());
    zel::callListeners (listeners,
                        [this, current] (Listener& l) { l.currentLayerChanged (currentIndex, current); });
}

int ViewStack::indexOf (const ViewStackLayer* layer) const
{
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].get() == layer)
            return (int)i;

    return -1;
}

void ViewStack::postMessage (std::unique_ptr<SimpleMessageManager::MessageBase> message)
{
    if (services.messageManager != nullptr)
        services.messageManager->post (std::move (message));
}

void ViewStack::deletePage (std::unique_ptr<ViewStackLayer> page)
{
    if (auto* lazy = dynamic_cast<LazyDelete*> (page.get()))
    {
        page.release();
        GarbageCollector::deleteWhenSafe (lazy);
    }
}
