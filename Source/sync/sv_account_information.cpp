#include "sv_account_information.h"
#include "sv_sync_ids.h"

#include <api/sv_size_formatting.h>
#include <foundation/sv_bounded_xml_reader.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_utilities.h>
#include <foundation/z_crash_submitter.h>

#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

namespace
{
const char* const accountSourceName = "sv_account_information";
}

//==============================================================================
SvAccountInformation::SvAccountInformation (GenericApi& apiToUse, SimpleMessageManager& busToUse)
    : SvAccountInformation (apiToUse, busToUse, Timing())
{
}

SvAccountInformation::SvAccountInformation (GenericApi& apiToUse, SimpleMessageManager& busToUse,
                                            const Timing& timingToUse)
    : juce::Thread ("sv user data update"), api (apiToUse), bus (busToUse), timing (timingToUse),
      refreshHandler (bus, [this] { refreshLimiter.triggerAsyncUpdate(); }),
      pollHandler (bus, [this] { startFastPolling(); }),
      refreshLimiter ([this] { startDownload(); }, timing.refreshIntervalMs)
{
    // The name comes from the stored account and service, never from the server's answer.
    cacheFile = zel::getEnvironmentDataFolder ("account_information.xml", {}, true);

    startTimer (timing.slowPollMs);

    // The last good answer gives values at once; the download below replaces them.
    if (auto cached = readBoundedXml (cacheFile))
        apply (*cached);

    startThread();
}

SvAccountInformation::~SvAccountInformation()
{
    stopThreadOrCrash (*this);
    stopTimer();
}

//==============================================================================
juce::var SvAccountInformation::getProperty (const juce::Identifier& name) const
{
    const juce::ScopedLock sl (lock);

    if (auto* value = properties.getVarPointer (name))
        return *value;

    return {};
}

bool SvAccountInformation::hasAccountInformation() const
{
    const juce::ScopedTryLock sl (lock);
    return sl.isLocked() && !properties.isEmpty();
}

bool SvAccountInformation::isRecordEmpty() const
{
    const juce::ScopedLock sl (lock);
    return properties.isEmpty();
}

int SvAccountInformation::getPointsBalance() const
{
    return getProperty (SyncIds::points_balance);
}
juce::int64 SvAccountInformation::getStorageLimit() const
{
    return getProperty (SyncIds::storage_limit);
}
juce::int64 SvAccountInformation::getStorageUsed() const
{
    return getProperty (SyncIds::storage_used);
}
bool SvAccountInformation::isRavuUser() const
{
    return getProperty (SyncIds::svdrum_user);
}
bool SvAccountInformation::isPlayUser() const
{
    return getProperty (SyncIds::svplay_user);
}
bool SvAccountInformation::canAddUserContent() const
{
    return getProperty (SyncIds::can_add_usercontent);
}
int SvAccountInformation::getRemainingFreeDownloads() const
{
    return getProperty (SyncIds::current_free_content_limit);
}
juce::String SvAccountInformation::getAutoUpdateUrl() const
{
    return getProperty (SyncIds::autoupdate_url_win).toString();
}

int SvAccountInformation::getSubscriptionLevel() const
{
    return levelOf (getProperty (SyncIds::subscription_level));
}

int SvAccountInformation::levelOf (const juce::var& planName)
{
    const auto name = planName.toString();

    // "free" and any name the program does not know yet count as no paid plan.
    for (int level = (int)planNames.size() - 1; level > 0; --level)
        if (name == planNames[(size_t)level])
            return level;

    return 0;
}

juce::String SvAccountInformation::getStorageText() const
{
    const auto used = getStorageUsed();
    const auto limit = getStorageLimit();

    // Without a capacity there is nothing to compare against: show no share rather than a
    // division by zero.
    const auto percent = limit != 0 ? juce::roundToInt ((float)used * 100.0f / (float)limit) : 0;

    return formatByteSize (used, 2) + " (" + juce::String (percent) + "%)";
}

void SvAccountInformation::requestRefresh()
{
    refreshLimiter.triggerAsyncUpdate();
}

//==============================================================================
void SvAccountInformation::timerCallback()
{
    if (fastTicksLeft > 0 && --fastTicksLeft == 0)
        startTimer (timing.slowPollMs);

    refreshLimiter.triggerAsyncUpdate();
}

void SvAccountInformation::startFastPolling()
{
    startTimer (timing.fastPollMs);
    fastTicksLeft = timing.fastPollTicks;
}

void SvAccountInformation::startDownload()
{
    // One download at a time: a request that arrives while one runs is already served by it.
    if (!isThreadRunning())
        startThread();
}

void SvAccountInformation::run()
{
    // The client refuses to send until its version check has passed; a version the service
    // refuses keeps it that way, and this thread waits until the object goes.
    while (!api.isApiEnabled())
    {
        if (threadShouldExit())
            return;

        wait (timing.apiWaitStepMs);
    }

    if (threadShouldExit())
        return;

    std::unique_ptr<juce::XmlElement> root;

    if (api.requestUserData (root) == ServerOutcome::success && root != nullptr)
    {
        apply (*root);

        // A failed write only costs the next start its early values.
        root->writeTo (cacheFile);

        bus.post<AccountInformationChanged>();
        return;
    }

    logAnalyticsEvent (accountSourceName, __LINE__, Criticality::warning,
                       "failed to download account information");
}

void SvAccountInformation::apply (const juce::XmlElement& root)
{
    juce::String updateUrl;
    int level = 0;

    {
        const juce::ScopedLock sl (lock);
        properties.clear();

        for (auto* child : root.getChildIterator())
            if (!child->isTextElement())
                properties.set (child->getTagName(), child->getAllSubText());

        updateUrl = properties[SyncIds::autoupdate_url_win].toString();
        level = levelOf (properties[SyncIds::subscription_level]);
    }

    if (updateUrl.isNotEmpty())
        zel::getAppOptions()->setValue (SettingsKeys::appcast_url_server_provided, updateUrl);

    SvAnalyticsManager::setSubscriptionLevel (level);
}
