#pragma once

#include <api/generic_api.h>
#include <foundation/sv_message_manager.h>

#include <zel/zel_rate_limited_callback.h>

#include <juce_events/juce_events.h>

#include <array>

//==============================================================================
/**
    The signed-in user's account record as the web service describes it (user name, points,
    plan, cloud storage, free-sound allowance, preview limit, permissions, update feed), readable
    from any thread.

    A background thread ("sv user data update") downloads the record from /api/me.xml when the
    object is made, every five minutes, every eight seconds for a while after the user went to
    the web shop (message 28), and on request (requestRefresh() or message 26), never more than
    once per four seconds. Every good answer replaces the whole record, is kept as
    account_information.xml in the account's data folder so that the next start has values at
    once, and is announced with message 27. A failed download keeps the values that were there.

    Every value is kept as the text the service sent; the accessors convert it, and a missing
    value reads as 0, false or an empty text.

    Make and destroy it on the message thread: its timer, its bus handlers and its rate limiter
    run there.
*/
class SvAccountInformation : private juce::Thread, private juce::Timer
{
public:
    //==============================================================================
    /** The bus message that asks for a download soon (no content). */
    using RefreshRequested = SimpleMessageManager::MessageNoContent<26>;

    /** Posted after a downloaded record replaced the previous one (no content). */
    using AccountInformationChanged = SimpleMessageManager::MessageNoContent<27>;

    /** The user went to the web shop or the account pages: poll fast for a while (no content). */
    using PollFast = SimpleMessageManager::MessageNoContent<28>;

    //==============================================================================
    /** The periods the service runs by. The defaults are the application's; tests shorten or
        lengthen them to drive the service step by step.
    */
    struct Timing
    {
        int slowPollMs = 300000;      ///< the timer period normally
        int fastPollMs = 8000;        ///< the timer period after message 28
        int fastPollTicks = 30;       ///< how many ticks the fast period lasts
        int refreshIntervalMs = 4000; ///< at most one download start per interval
        int apiWaitStepMs = 200;      ///< how often a download asks whether the client may send
    };

    //==============================================================================
    /** Reads the cached record (when there is one), starts the poll timer and the first
        download. Message thread.
    */
    SvAccountInformation (GenericApi& api, SimpleMessageManager& bus);

    /** The same with other periods. */
    SvAccountInformation (GenericApi& api, SimpleMessageManager& bus, const Timing& timing);

    /** Stops the download thread (the process ends if it will not stop within 20 s), removes the
        bus handlers and stops the timers. Message thread.
    */
    ~SvAccountInformation() override;

    //==============================================================================
    /** The plan names the service uses, indexed by the level getSubscriptionLevel() gives them. */
    static inline const std::array<juce::String, 4> planNames{"free", "artist", "studio", "professional"};

    //==============================================================================
    /** A property as the service sent it (a text), or a void var when the record has none. The
        names this class reads are in SyncIds.
    */
    juce::var getProperty (const juce::Identifier& name) const;

    /** True when the record holds at least one property. Never waits: while another thread
        holds the record's lock it answers false, so start-up checks can poll it from the message
        thread.
    */
    bool hasAccountInformation() const;

    /** True when the record holds no property at all. Unlike hasAccountInformation() it waits
        for the lock (held only while a record is read or replaced), so a busy lock cannot be
        taken for an empty record.
    */
    bool isRecordEmpty() const;

    /** Points available for purchases. */
    int getPointsBalance() const;

    /** Cloud storage capacity and use, in bytes. */
    juce::int64 getStorageLimit() const;
    juce::int64 getStorageUsed() const;

    /** The account uses the drum edition of the instrument plug-in. */
    bool isRavuUser() const;

    /** The account uses the play edition of the instrument plug-in. */
    bool isPlayUser() const;

    /** The account may add its own content to the library. */
    bool canAddUserContent() const;

    /** The plan as a number: 3 "professional", 2 "studio", 1 "artist", 0 anything else (the
        names compared exactly, case included), a missing plan as well.
    */
    int getSubscriptionLevel() const;

    /** Free sounds still available now. */
    int getRemainingFreeDownloads() const;

    /** The update feed address for this platform; empty when the record has none. */
    juce::String getAutoUpdateUrl() const;

    /** The storage in use with two significant digits and the rounded share of the capacity,
        e.g. "2.5Gb (50%)". A record without a capacity shows "0%".
    */
    juce::String getStorageText() const;

    /** Asks for a download soon: at once when none started in the last refresh interval, else
        once at the end of it; dropped when a download is still running then. Any thread.
    */
    void requestRefresh();

    //==============================================================================
    /** The file the record is kept in: account_information.xml in the account's data folder. */
    const juce::File& getCacheFile() const noexcept { return cacheFile; }

    /** The current poll period of the timer, in milliseconds. */
    int getPollPeriodMs() const noexcept { return getTimerInterval(); }

    /** One tick of the poll timer. Called by the timer; public so that tests can deliver a tick
        at a chosen moment. Message thread only.
    */
    void timerCallback() override;

    /** The limiter that starts downloads. Exposed so that tests can deliver its trigger and end
        its interval at chosen moments (see zel::RateLimitedCallback). Message thread only.
    */
    zel::RateLimitedCallback& getRefreshLimiter() noexcept { return refreshLimiter; }

    /** True while a download is running (or waiting for the client to allow requests). */
    bool isDownloading() const { return isThreadRunning(); }

private:
    //==============================================================================
    GenericApi& api;
    SimpleMessageManager& bus;
    const Timing timing;

    mutable juce::CriticalSection lock; // guards properties
    juce::NamedValueSet properties;
    juce::File cacheFile;

    SimpleHandlerNoContent<RefreshRequested> refreshHandler;
    SimpleHandlerNoContent<PollFast> pollHandler;
    int fastTicksLeft = 0; // message thread only
    zel::RateLimitedCallback refreshLimiter;

    //==============================================================================
    void run() override;
    void startDownload();
    void startFastPolling();
    void apply (const juce::XmlElement& root);
    static int levelOf (const juce::var& planName);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvAccountInformation)
};
