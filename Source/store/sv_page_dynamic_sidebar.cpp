#include "sv_page_dynamic_sidebar.h"

#include <api/generic_api.h>
#include <network/curl_worker_thread.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_scrollbar_style.h>

#include <zel/zel_settings_keys.h>

//==============================================================================
ScrollingSidebar::ScrollingSidebar (int horizontal, int vertical)
    : horizontalInset (horizontal), verticalInset (vertical)
{
}

ScrollingSidebar::~ScrollingSidebar()
{
    clearWidgets();
}

void ScrollingSidebar::addWidget (std::unique_ptr<juce::Component> widget)
{
    if (widget == nullptr)
        return;

    widget->setSize (juce::jmax (0, getWidth() - 2 * horizontalInset), widget->getHeight());
    addAndMakeVisible (*widget);
    widget->addComponentListener (this);
    widgets.add (widget.release());
    layoutWidgets();
}

void ScrollingSidebar::clearWidgets()
{
    for (auto* widget : widgets)
        widget->removeComponentListener (this);

    widgets.clear();
    layoutWidgets();
}

void ScrollingSidebar::layoutWidgets()
{
    // Placing a widget reports its resize back here; one pass places them all.
    if (layingOut)
        return;

    const juce::ScopedValueSetter<bool> guard (layingOut, true);
    const auto width = juce::jmax (0, getWidth() - 2 * horizontalInset);
    auto y = verticalInset;

    for (auto* widget : widgets)
    {
        widget->setBounds (horizontalInset, y, width, widget->getHeight());
        y += widget->getHeight();
    }

    setSize (getWidth(), y + verticalInset);
}

void ScrollingSidebar::resized()
{
    layoutWidgets();
}

void ScrollingSidebar::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        layoutWidgets();
}

//==============================================================================
SvPageDynamicSidebar::SvPageDynamicSidebar (const AppServices& servicesToUse)
    : services (servicesToUse), scrollingSidebar (std::make_unique<ScrollingSidebar> (10, 10))
{
    setScrollBarsShown (true, false);
    setViewedComponent (scrollingSidebar.get(), false);
    applyScrollbarStyle();

    if (services.options != nullptr)
    {
        services.options->addListener (this);
        followingOptions = true;
    }
}

SvPageDynamicSidebar::~SvPageDynamicSidebar()
{
    stopFollowingOptions();
    stopTimer();
    setViewedComponent (nullptr, false);
    scrollingSidebar.reset();
}

void SvPageDynamicSidebar::stopFollowingOptions()
{
    if (followingOptions)
        services.options->removeListener (this);

    followingOptions = false;
}

void SvPageDynamicSidebar::setContent (std::shared_ptr<const SvPageDescription> description)
{
    if (description == nullptr)
        return;

    content = description;
    const auto* column = description->getColumn ("sidebar");

    if (column == nullptr)
    {
        setVisible (false);
        return;
    }

    // Whether the panel shows stays its owner's choice: a column fills it, hidden or not.
    scrollingSidebar->clearWidgets();

    for (int i = 0; i < (int)column->getRows().size(); ++i)
    {
        scrollingSidebar->addWidget (column->createWidget (i, this));
        scrollingSidebar->addWidget (std::make_unique<Spacing>());
    }

    startTimer (100);
    repaint();
}

void SvPageDynamicSidebar::clearContent()
{
    scrollingSidebar->clearWidgets();
    repaint();
}

void SvPageDynamicSidebar::applyScrollbarStyle()
{
    // The value goes as stored: a missing key, or a text that is no number, names no style and
    // leaves the scroll bars as they are (read as a number first, it would be style 0, the thin one).
    if (services.options != nullptr)
        SvScrollbarStyle::apply (*this, services.options->getValue (SettingsKeys::scrollbar_style));

    Sv::ViewportWithListener::resized();
}

void SvPageDynamicSidebar::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::sidebarBg);

    if (scrollingSidebar->getNumWidgets() > 0)
        return;

    g.setColour (SvColours::sidebarBg.contrasting (0.1f));
    g.setFont (13.0f);
    g.drawText ("Loading...", getLocalBounds(), juce::Justification::centred, true);
}

void SvPageDynamicSidebar::resized()
{
    Sv::ViewportWithListener::resized();
    startTimer (100);
}

void SvPageDynamicSidebar::timerCallback()
{
    stopTimer();
    scrollingSidebar->setSize (getMaximumVisibleWidth(), scrollingSidebar->getHeight());
}

void SvPageDynamicSidebar::optionsChanged (const juce::Identifier& key)
{
    if (key == SettingsKeys::scrollbar_style)
        applyScrollbarStyle();
}

//==============================================================================
SvPageApiDynamicSidebar::Job::Job (SvPageApiDynamicSidebar& ownerToUse, const AppServices& servicesToUse,
                                   const juce::String& nameToLoad)
    : SvThreadPool::Job<juce::Component, juce::Component> (*servicesToUse.threadPool, &ownerToUse, "job"),
      services (servicesToUse), sidebarName (nameToLoad), ownersJobs (ownerToUse.jobs)
{
    ownersJobs->add (this);
    addListener (this);
}

SvPageApiDynamicSidebar::Job::~Job()
{
    removeListener (this);
    ownersJobs->removeFirstMatchingValue (this);
}

juce::ThreadPoolJob::JobStatus SvPageApiDynamicSidebar::Job::run()
{
    {
        const juce::ScopedLock sl (runningLock);
        runningOn = juce::Thread::getCurrentThreadId();
    }

    std::unique_ptr<juce::XmlElement> layout;

    // A stop that came before the thread was noted here could not cancel anything: look again.
    if (services.api != nullptr && !shouldExit())
        services.api->getSidebarLayout (sidebarName, &layout);

    {
        const juce::ScopedLock sl (runningLock);
        runningOn = nullptr;
    }

    if (layout != nullptr && !shouldExit())
        result = std::make_shared<SvPageDescription> (services, *layout);

    return jobHasFinished;
}

void SvPageApiDynamicSidebar::Job::finished (juce::Component& sidebarComponent)
{
    if (auto* sidebar = dynamic_cast<SvPageApiDynamicSidebar*> (&sidebarComponent);
        sidebar != nullptr && result != nullptr && !sidebar->closing)
        sidebar->setContent (result);
}

void SvPageApiDynamicSidebar::Job::cancelTransfers()
{
    // Under the lock the thread cannot move on to another job's transfers meanwhile.
    const juce::ScopedLock sl (runningLock);

    if (runningOn != nullptr)
        if (auto* transfers = CurlWorkerThread::getInstanceWithoutCreating())
            transfers->cancelRequestsFor (runningOn);
}

void SvPageApiDynamicSidebar::Job::exitSignalSent()
{
    cancelTransfers();
}

//==============================================================================
SvPageApiDynamicSidebar::SvPageApiDynamicSidebar (const AppServices& servicesToUse,
                                                  const juce::String& nameToLoad)
    : SvPageDynamicSidebar (servicesToUse), sidebarName (nameToLoad)
{
    setName ("SvPageApiDynamicSidebar");
    startJob();
}

SvPageApiDynamicSidebar::~SvPageApiDynamicSidebar()
{
    if (jobs->isEmpty())
        return;

    // Stopping a running job cancels its transfer (exitSignalSent), so the wait is short. The
    // jobs are then deleted here rather than kept in the pool's list until it goes.
    services.threadPool->removeJobsForOwner (this);

    const auto remaining = *jobs;

    for (auto* job : remaining)
        services.threadPool->removeJob (job);
}

void SvPageApiDynamicSidebar::reloadContent()
{
    if (!closing)
        startJob();
}

void SvPageApiDynamicSidebar::prepareForDeletion()
{
    // From here on the sidebar may outlive the browser and its options: it only waits for its
    // jobs, which need nothing but the pool.
    closing = true;
    stopFollowingOptions();

    if (services.threadPool != nullptr)
        services.threadPool->signalJobsForOwnerShouldExit (this);
}

bool SvPageApiDynamicSidebar::canBeDeleted()
{
    // A job told to stop before it started is dropped by the pool's threads without running, so
    // the wait is for the jobs queued or running there. A transfer begun just after the stop was
    // signalled is cancelled again on each check.
    bool anyInPool = false;

    for (auto* job : *jobs)
    {
        if (services.threadPool->getThreadPool().contains (job))
        {
            job->cancelTransfers();
            anyInPool = true;
        }
    }

    return !anyInPool;
}

void SvPageApiDynamicSidebar::startJob()
{
    if (services.threadPool == nullptr || services.threadPool->isShutdown)
        return;

    services.threadPool->addJob (std::make_unique<Job> (*this, services, sidebarName));
}
