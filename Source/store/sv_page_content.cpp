/*
 * Loads a page's layout on a pool thread and shows the rows of its "main" column, with retries and
 * a status line until there is a page to show. reload() queues a Job, whose run() fetches,
 * rewrites and parses the layout; finished() then passes the result to loadFinished(), which feeds
 * the linked sidebar and setContent(). The page and its job share a transfer record under a lock,
 * which lets the destructor end a running request before it removes the job. Row heights set the
 * page's height, through resized() or, when a row changes its own size, through an async update.
 */
#include "sv_page_content.h"

#include "sv_page_dynamic_sidebar.h"

#include <api/product_information_database.h>
#include <browser/sv_view_stack.h>
#include <database/z_sqlite.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_message_manager.h>
#include <network/curl_worker_thread.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_remote_image.h>

#include <zel/zel_data_folders.h>

#include <optional>
#include <vector>

namespace
{
constexpr const char* pageContentLogSource = "Source/sv_page_content";

/** The running total of the row heights stops here. */
constexpr int maxPageHeight = 999999;

std::unique_ptr<juce::XmlElement> makeWidgetRow (const juce::String& widgetType)
{
    auto row = std::make_unique<juce::XmlElement> ("row");
    row->createNewChildElement ("widget")->setAttribute ("id", widgetType);
    return row;
}
} // namespace

//==============================================================================
SvPageContent::Job::Job (SvPageContent& page, const AppServices& servicesToUse, const juce::String& name)
    : SvThreadPool::Job<juce::Component, juce::Component> (*servicesToUse.threadPool, &page, "job"),
      services (servicesToUse), pageName (name), sidebarVersionFile (getSidebarVersionFile()),
      transfer (page.transfer)
{
    // Set when the job is made, not when it runs, so a reload() called while the job still waits
    // in the pool returns at once. loadFinished() clears it.
    page.loading = true;
}

juce::ThreadPoolJob::JobStatus SvPageContent::Job::run()
{
    // The parse reads the catalogue on this pool thread: its connection goes with the job.
    std::optional<ConnectionRetirer> retirer;

    if (services.products != nullptr)
        retirer.emplace (services.products->getDatabase());

    std::unique_ptr<juce::XmlElement> layout;
    int outcome = ServerOutcome::noConnection;

    {
        const juce::ScopedLock sl (transfer->lock);
        transfer->thread = juce::Thread::getCurrentThreadId();
    }

    // An exit flag raised before this point skips the request, and the outcome stays noConnection,
    // which does not count as a refusal.
    if (services.api != nullptr && !shouldExit())
        outcome = services.api->getLayout (pageName, &layout);

    {
        // Cleared under the lock that the destructor holds while cancelling, so a cancel cannot
        // hit a request this pool thread makes later for another job.
        const juce::ScopedLock sl (transfer->lock);
        transfer->thread = nullptr;
    }

    if (layout != nullptr && !shouldExit())
    {
        rewriteLayout (*layout, pageName);
        result = std::make_shared<const SvPageDescription> (services, *layout);
    }

    // The client refuses a name it will not ask for (one that would leave the layouts): asking
    // again would be refused again.
    refused = layout == nullptr && outcome == ServerOutcome::rejected;
    return jobHasFinished;
}

void SvPageContent::Job::finished (juce::Component& liveOwner)
{
    auto* page = dynamic_cast<SvPageContent*> (&liveOwner);

    if (page == nullptr)
        return;

    if (result != nullptr)
        if (const auto* sidebar = result->getColumn ("sidebar"))
            recordSidebarVersion (sidebarVersionFile, sidebar->getVersion());

    // Called without a result too, since this is what clears the loading flag and starts a retry.
    page->loadFinished (result, refused);
}

//==============================================================================
SvPageContent::SvPageContent (const AppServices& servicesToUse, const juce::String& name,
                              juce::Component* titleTargetToUse, Sv::ViewportWithListener* viewportToUse)
    : services (servicesToUse), pageName (name), titleTarget (titleTargetToUse), viewport (viewportToUse),
      imageCache (std::make_unique<juce::SharedResourcePointer<RemoteImageCache>>())
{
    setName ("SvPageContent");

    if (services.api != nullptr)
        services.api->addListener (this);

    reload();
    startTimer (dailyTimer, dailyReloadMs);
}

SvPageContent::~SvPageContent()
{
    stopTimer (dailyTimer);
    stopTimer (retryTimer);
    cancelPendingUpdate();

    if (services.api != nullptr)
        services.api->removeListener (this);

    if (services.threadPool != nullptr)
    {
        // A job waiting on the network would hold the removal up to its limit: its transfer is
        // ended first. A request may be queued just after a cancel, before the job sees the exit
        // flag, so the cancel is repeated while the download runs, for a bounded time.
        services.threadPool->signalJobsForOwnerShouldExit (this);

        // Forty tries 50 ms apart bound the wait to about two seconds.
        for (int attempt = 0; attempt < 40; ++attempt)
        {
            {
                // This scope ends before the sleep: the job needs the lock to clear its thread,
                // and holding it while sleeping would keep the download marked as running.
                const juce::ScopedLock sl (transfer->lock);

                if (transfer->thread == nullptr)
                    break;

                if (auto* transfers = CurlWorkerThread::getInstanceWithoutCreating())
                    transfers->cancelRequestsFor (transfer->thread);
            }

            juce::Thread::sleep (50);
        }

        services.threadPool->removeJobsForOwner (this);
    }

    deleteRows();
}

//==============================================================================
void SvPageContent::reload()
{
    if (loading || services.threadPool == nullptr || services.threadPool->isShutdown)
        return;

    services.threadPool->addJob (std::make_unique<Job> (*this, services, pageName));
    repaint();
}

void SvPageContent::loadFinished (std::shared_ptr<const SvPageDescription> loaded, bool refused)
{
    loading = false;

    if (loaded == nullptr)
    {
        // A refresh that fails leaves the page shown as it is.
        if (!refused)
            startRetryTimer();

        repaint();
        return;
    }

    // A load that another cause started (a reconnection, the daily timer) may succeed while a
    // retry is due: the shown page needs no retry.
    stopTimer (retryTimer);

    if (onSidebarLayout != nullptr)
    {
        const auto* column = loaded->getColumn ("sidebar");
        onSidebarLayout (column != nullptr ? column->getLayoutName() : juce::String());
    }

    if (linkedSidebar != nullptr)
    {
        linkedSidebar->setContent (loaded);

        // The sidebar hides itself for a layout without a sidebar column and leaves its
        // visibility alone otherwise: a page whose later layout has one again shows it again.
        if (loaded->getColumn ("sidebar") != nullptr)
            linkedSidebar->setVisible (true);
    }

    setContent (loaded);
}

void SvPageContent::startRetryTimer()
{
    // A timer already running keeps its due time. Failures at counts 0, 1 and 2 wait the short
    // time, later ones the long time.
    if (!isTimerRunning (retryTimer))
        startTimer (retryTimer, retryCount < 3 ? shortRetryMs : longRetryMs);
}

void SvPageContent::timerCallback (int timerId)
{
    if (timerId == dailyTimer)
    {
        reload();
        return;
    }

    if (timerId != retryTimer)
        return;

    // Only retries made while the service is reachable use up the page's chances.
    if (services.api == nullptr || services.api->isOnline())
        ++retryCount;

    // A page that keeps failing while online reloads at counts 1 to 4; the fifth firing brings the
    // count to 5, loads nothing and leaves the "Sorry" text as the status. Firings while offline
    // do not raise the count, so they use up none of these reloads.
    if (retryCount < 5)
        reload();

    stopTimer (retryTimer);
    repaint();
}

void SvPageContent::onlineStateChanged (bool online)
{
    if (online && description == nullptr)
        reload();

    repaint();
}

void SvPageContent::setLinkedSidebar (SvPageDynamicSidebar* sidebar)
{
    linkedSidebar = sidebar;
}

//==============================================================================
void SvPageContent::setContent (std::shared_ptr<const SvPageDescription> newDescription)
{
    deleteRows();
    description = std::move (newDescription);

    if (description != nullptr)
    {
        if (const auto* main = description->getColumn ("main"))
        {
            for (int i = 0; i < (int)main->getRows().size(); ++i)
            {
                auto widget = main->createWidget (i, viewport.getComponent());

                if (widget == nullptr)
                {
                    LogEvent ({}, Criticality::warning, "SvPageContent::setContent, r->content == nullptr",
                              pageContentLogSource, __LINE__)
                        .post();
                    continue;
                }

                addAndMakeVisible (*widget);
                // Listening is how a row that later changes its own height gets the rows below it
                // moved; deleteRows() undoes it.
                widget->addComponentListener (this);
                rows.add (widget.release());
            }
        }

        if (titleTarget != nullptr)
        {
            titleTarget->setName (description->getTitle());

            if (services.messageBus != nullptr)
                services.messageBus->post<ViewStack::PagesChangedMessage>();
        }
    }

    resized();
    repaint();
}

void SvPageContent::deleteRows()
{
    // Done for the whole list before a row is deleted, so that no callback from a dying row
    // reaches this page.
    for (auto* row : rows)
        row->removeComponentListener (this);

    rows.clear();
}

//==============================================================================
juce::String SvPageContent::getStatusText() const
{
    if (description != nullptr)
        return {};

    // The order decides when several states hold: a load under way hides the offline state, and
    // being offline hides a retry that is due.
    if (loading)
        return "Loading...";

    if (services.api != nullptr && !services.api->isOnline())
        return "Offline";

    if (isTimerRunning (retryTimer))
        return "There's a problem, trying again shortly.";

    return "Sorry, could not load page.";
}

void SvPageContent::paint (juce::Graphics& g)
{
    if (description != nullptr)
        return;

    g.setColour (SvColours::searchRowTextFg.withAlpha ((juce::uint8)64));
    g.setFont (15.0f);
    g.drawText (getStatusText(), juce::Rectangle<int> ((getWidth() - 300) / 2, (getHeight() - 20) / 2, 300, 20),
                juce::Justification::centred, true);
}

int SvPageContent::layOutRows (int width)
{
    const auto inset = juce::jmin (width, rowInset);
    auto y = 0;

    for (auto* row : rows)
    {
        row->setBounds (inset, y, width - inset, row->getHeight());
        // The height is read again after setBounds(), as a row may change it on taking the new
        // width. Adding in 64 bits avoids an overflow before the cap: 999990 plus 40 stops at
        // 999999.
        y = (int)juce::jmin ((juce::int64)maxPageHeight, (juce::int64)y + row->getHeight());
    }

    return y;
}

void SvPageContent::resized()
{
    // Setting the size below comes back here.
    if (resizing)
        return;

    const juce::ScopedValueSetter<bool> guard (resizing, true);
    auto width = getWidth();
    auto height = layOutRows (width);

    if (viewport != nullptr)
    {
        if (const auto visibleWidth = viewport->getMaximumVisibleWidth(); visibleWidth != width)
        {
            width = visibleWidth;
            height = layOutRows (width);
        }

        // With nothing to show the status line sits in the middle of what the user sees.
        if (rows.isEmpty())
            height = viewport->getMaximumVisibleHeight();
    }

    setSize (width, height);
}

void SvPageContent::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // Moves are ignored, as handleAsyncUpdate() itself moves rows and would otherwise set off
    // another pass. Several size changes before the update runs share one pass.
    if (wasResized)
        triggerAsyncUpdate();
}

void SvPageContent::handleAsyncUpdate()
{
    const auto inset = juce::jmin (getWidth(), rowInset);
    auto y = 0;

    for (auto* row : rows)
    {
        row->setTopLeftPosition (inset, y);
        y = (int)juce::jmin ((juce::int64)maxPageHeight, (juce::int64)y + row->getHeight());
    }

    // With no rows the height stays as resized() chose it for the status line, rather than
    // becoming 0.
    if (!rows.isEmpty())
        setSize (getWidth(), y);
}

//==============================================================================
void SvPageContent::rewriteLayout (juce::XmlElement& root, const juce::String& pageName)
{
    auto* main = root.getChildByAttribute ("id", "main");

    if (main == nullptr)
        return;

    auto header = makeWidgetRow ("Header");
    auto* headerWidget = header->getFirstChildElement();

    if (pageName.contains ("label"))
    {
        headerWidget->setAttribute ("title", root.getStringAttribute ("title"));
    }
    else
    {
        headerWidget->setAttribute ("title", "Explore");
        headerWidget->setAttribute ("showAllCollections", "true");
        headerWidget->setAttribute ("showAllPacks", "true");
    }

    // The children are taken out and put back in their new order: inserting in place would walk
    // the child list once per row, and a layout answer may hold many.
    std::vector<juce::XmlElement*> children;

    while (auto* child = main->getFirstChildElement())
    {
        // The false keeps the element alive. From here to the prepend loop the bare pointers are
        // the sole hold on it, so an early return in between would leak the rows.
        main->removeChildElement (child, false);
        children.push_back (child);
    }

    std::vector<juce::XmlElement*> ordered;
    ordered.reserve (children.size() * 2 + 1);
    ordered.push_back (header.release());
    // Starts at 1 for the header. The first row makes it 2 and gets no separator, the next makes
    // it 3 and does: rows A, B, C become header, A, separator, B, separator, C. Other tags pass
    // through uncounted.
    auto rowsSeen = 1;

    for (auto* child : children)
    {
        if (child->getTagName().equalsIgnoreCase ("row") && ++rowsSeen > 2)
            ordered.push_back (makeWidgetRow ("Separator").release());

        ordered.push_back (child);
    }

    // Prepending from last to first restores the order and gives ownership back to the column. A
    // prepend takes constant time, while an append would walk the list.
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it)
        main->prependChildElement (*it);
}

juce::File SvPageContent::getSidebarVersionFile()
{
    return zel::getEnvironmentDataFolder ("sidebar.version", {}, false);
}

void SvPageContent::recordSidebarVersion (const juce::File& file, int version)
{
    // A missing file and text without a number both read as 0, so a version of 0 is not written to
    // a new file.
    const auto stored = file.existsAsFile() ? file.loadFileAsString().getIntValue() : 0;

    // The stored number can only grow: with 7 on file, 5 and 7 change nothing and 8 replaces it.
    if (version <= stored)
        return;

    // A folder that cannot be made shows up as a failed write below, which is logged and does not
    // hold back the page.
    file.getParentDirectory().createDirectory();

    if (!file.replaceWithText (juce::String (version) + "\r\n", false, false, "\r\n"))
        LogEvent ({}, Criticality::warning, "could not write the sidebar version", pageContentLogSource,
                  __LINE__)
            .withFilename (file.getFullPathName())
            .post();
}
