#include "sv_support_sidebar.h"

#include <api/generic_api.h>
#include <foundation/sv_log_event.h>

#include <zel/zel_data_folders.h>

namespace
{
constexpr const char* supportSidebarLogSource = "sv_support_sidebar";
}

//==============================================================================
SupportSidebar::Job::Job (SupportSidebar& ownerToUse, const AppServices& servicesToUse)
    : SvThreadPool::Job<juce::Component, juce::Component> (*servicesToUse.threadPool, &ownerToUse, "job"),
      services (servicesToUse), cacheFile (SupportSidebar::getCacheFile()), liveJobs (ownerToUse.liveJobs)
{
    ++*liveJobs;
}

SupportSidebar::Job::~Job()
{
    --*liveJobs;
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
        if (auto cached = juce::parseXML (cacheFile))
            result = std::make_shared<SvPageDescription> (services, *cached);
    }

    return jobHasFinished;
}

void SupportSidebar::Job::finished (juce::Component& owner)
{
    // A job told to stop belongs to a sidebar that is closing: what it found is dropped.
    if (result == nullptr || shouldExit())
        return;

    if (auto* sidebar = dynamic_cast<SupportSidebar*> (&owner))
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
    if (auto shipped = juce::parseXML (zel::getAssetFile ("help", "default_support.xml")))
        setContent (std::make_shared<SvPageDescription> (services, *shipped));

    startJob();
}

SupportSidebar::~SupportSidebar()
{
    // Jobs hold a count of themselves, so this asks the pool only while one is left: a sidebar
    // deleted after the pool itself finds none.
    if (*liveJobs > 0 && services.threadPool != nullptr)
        services.threadPool->removeJobsForOwner (this);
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
    closing = true;

    if (services.threadPool != nullptr)
        services.threadPool->signalJobsForOwnerShouldExit (this);
}

bool SupportSidebar::canBeDeleted()
{
    return *liveJobs == 0;
}

void SupportSidebar::startJob()
{
    if (services.threadPool == nullptr || services.threadPool->isShutdown)
        return;

    services.threadPool->addJob (std::make_unique<Job> (*this, services));
}
