#include "sv_support_sidebar.h"

#include <api/generic_api.h>
#include <foundation/sv_bounded_xml_reader.h>
#include <foundation/sv_log_event.h>

#include <zel/zel_data_folders.h>

namespace
{
constexpr const char* supportSidebarLogSource = "sv_support_sidebar";
}

//==============================================================================
SupportSidebar::Job::Job (SupportSidebar& ownerToUse, const AppServices& servicesToUse)
    : SvThreadPool::Job<juce::Component, juce::Component> (*servicesToUse.threadPool, &ownerToUse, "job"),
      services (servicesToUse), cacheFile (SupportSidebar::getCacheFile()), ownersJobs (ownerToUse.jobs)
{
    ownersJobs->add (this);
}

SupportSidebar::Job::~Job()
{
    ownersJobs->removeFirstMatchingValue (this);
}

juce::ThreadPoolJob::JobStatus SupportSidebar::Job::run()
{
    std::unique_ptr<juce::XmlElement> layout;

    // Only whether a layout came back counts: an error page that is XML is a layout too.
    if (services.api != nullptr && !shouldExit())
        services.api->getSupportSidebarLayout (&layout);

    if (layout != nullptr)
    {
        // JUCE's default text format: the XML header, CR LF line ends, lines wrapped at 60.
        cacheFile.getParentDirectory().createDirectory();

        if (!layout->writeTo (cacheFile))
            LogEvent ({}, Criticality::error, "could not write support sidebar cache", supportSidebarLogSource,
                      __LINE__)
                .withFilename (cacheFile.getFullPathName())
                .post();

        result = std::make_shared<SvPageDescription> (services, *layout);
    }
    else if (cacheFile.existsAsFile())
    {
        if (auto cached = readBoundedXml (cacheFile))
            result = std::make_shared<SvPageDescription> (services, *cached);
    }

    return jobHasFinished;
}

void SupportSidebar::Job::finished (juce::Component& sidebarComponent)
{
    // The pool marks every job it is done with as told to stop, so the sidebar's own flag says
    // whether it is closing; a closing sidebar drops what its jobs found.
    if (auto* sidebar = dynamic_cast<SupportSidebar*> (&sidebarComponent);
        sidebar != nullptr && result != nullptr && !sidebar->closing)
    {
        sidebar->clearContent();
        sidebar->setContent (result);
    }
}

//==============================================================================
SupportSidebar::Dock::Dock (const AppServices& services) : sidebar (std::make_unique<SupportSidebar> (services))
{
    setName ("SupportSidebar");
    addAndMakeVisible (*sidebar);
}

SupportSidebar::Dock::~Dock()
{
    removeChildComponent (sidebar.get());
    GarbageCollector::deleteWhenSafe (sidebar.release());
}

void SupportSidebar::Dock::resized()
{
    sidebar->setBounds (getLocalBounds());
}

//==============================================================================
SupportSidebar::SupportSidebar (const AppServices& servicesToUse) : SvPageDynamicSidebar (servicesToUse)
{
    setName ("SupportSidebar");

    // Parsed here, on the message thread, so that the dock shows something at once.
    if (auto shipped = readBoundedXml (zel::getAssetFile ("help", "default_support.xml")))
        setContent (std::make_shared<SvPageDescription> (services, *shipped));

    startJob();
}

SupportSidebar::~SupportSidebar()
{
    // Jobs the pool never ran, or whose delivery is still queued, would stay listed in the pool
    // for good: they are removed and deleted here (a running one is waited for). Jobs take
    // themselves off the list when deleted, so a sidebar outliving the pool finds none.
    const auto remaining = *jobs;

    for (auto* job : remaining)
        services.threadPool->removeJob (job);
}

void SupportSidebar::reloadContent()
{
    if (!closing)
        startJob();
}

juce::File SupportSidebar::getCacheFile()
{
    return zel::getEnvironmentDataFolder (cacheFileName, {}, false);
}

void SupportSidebar::prepareForDeletion()
{
    // From here on the sidebar may outlive the browser and its options: it only waits for its
    // jobs, which need nothing but the pool.
    closing = true;
    stopFollowingOptions();

    if (services.threadPool != nullptr)
        services.threadPool->signalJobsForOwnerShouldExit (this);
}

bool SupportSidebar::canBeDeleted()
{
    // Only the pool's threads can still reach a job: one told to stop before it started is
    // dropped by them without running, and so will never be delivered, so the wait is for the
    // jobs queued or running there rather than for every job still listed.
    for (auto* job : *jobs)
        if (services.threadPool->getThreadPool().contains (job))
            return false;

    return true;
}

void SupportSidebar::startJob()
{
    if (services.threadPool == nullptr || services.threadPool->isShutdown)
        return;

    services.threadPool->addJob (std::make_unique<Job> (*this, services));
}
