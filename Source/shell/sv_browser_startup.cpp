#include "sv_browser_startup.h"

#include "sample_browser.h"

#include <foundation/sv_log_event.h>
#include <sync/server_queue.h>
#include <zel/zel_settings_keys.h>

namespace
{
/** The first synchronisation as the server queue tells it: its inbound progress and whether the
    library has arrived once.
*/
class ServerQueueSyncSource : public InitialSyncSource
{
public:
    explicit ServerQueueSyncSource (ServerQueue& queueToRead) : queue (queueToRead) {}
    double getSyncProgress() const override { return queue.getInboundProgress(); }
    bool isInitialSyncComplete() const override { return queue.isInitialSyncComplete(); }

private:
    ServerQueue& queue;
};
} // namespace

//==============================================================================
BrowserStartup::BrowserStartup (SampleBrowser& b, const SystemContext& s, const AppServices& p,
                                zel::AppOptions& o)
    : browser (b), services (s), pageServices (p), options (o)
{
    if (services.serverQueue != nullptr)
        syncSource = std::make_unique<ServerQueueSyncSource> (*services.serverQueue);

    startTimer (100);
}

BrowserStartup::~BrowserStartup()
{
    stopTimer();
    closeWindows();
}

void BrowserStartup::timerCallback()
{
    stopTimer();
    runSequence();
}

void BrowserStartup::runSequence()
{
    queue = std::make_unique<ActionQueue> (500);

    // The first pages may ask whether to recover the last workspace. That question holds the
    // input, so no welcome window opens over it until it is answered.
    const auto questionAnswered = [this] { return !browser.getWorkspace().isQuestionOpen(); };
    queue->add ([this] { browser.createFirstPages(); }, questionAnswered);

    if (syncSource != nullptr && !syncSource->isInitialSyncComplete())
        queue->add ([this] { showInitialProgress(); },
                    [this, questionAnswered] { return initialProgress == nullptr && questionAnswered(); });

    queue->add ([this] { showStartupWindow(); }, [] { return true; });
    queue->add ([this] { browser.openStartupTarget(); },
                [this] { return browser.getLayoutHolder().hasOverlay(); });
    queue->start();
}

void BrowserStartup::showInitialProgress()
{
    if (syncSource == nullptr)
        return;

    // The dialog asks to go (on CLOSE or once the synchronisation has finished); it never deletes
    // itself out of the holder.
    initialProgress = std::make_unique<InitialProgressDialog> (*syncSource);
    initialProgress->onFinished = [this]
    {
        SV_LOG_EVENT ({}, Criticality::info, "initial sync progress closed").post();
        browser.getLayoutHolder().removeOverlay();
        initialProgress.reset();
    };
    browser.getLayoutHolder().showOverlay (initialProgress.get());
    SV_LOG_EVENT ({}, Criticality::info, "initial sync progress shown").post();
}

void BrowserStartup::showStartupWindow()
{
    // A missing value counts as off. The options file keeps a stored true as the text "1", which
    // counts as on like the bool itself: otherwise an answer "Yes" to the question after the close
    // cross would be lost at the next start.
    const auto option = options.getValue (SettingsKeys::show_first_steps);
    const auto tutorial = (option.isBool() || option.isString()) && (bool)option;
    SV_LOG_EVENT ({}, Criticality::info, "welcome windows")
        .withAdditionalData (tutorial ? "first steps" : "news")
        .post();

    if (tutorial)
    {
        showFirstSteps();
        return;
    }

    startupInfoWindow = std::make_unique<SvStartupInfoWindow> (services, pageServices);
}

void BrowserStartup::showFirstSteps()
{
    if (firstSteps != nullptr)
        return;

    firstSteps = new FirstSteps (services, browser);
}

void BrowserStartup::closeWindows()
{
    if (auto* window = firstSteps.getComponent())
    {
        delete window;
        browser.setDimmed (false);
    }

    firstSteps = nullptr;
    startupInfoWindow.reset();
}
