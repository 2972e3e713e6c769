/*
 * Drives AuditionPlayerTempo through sequences of item, user, plug-in and device events and checks
 * which source and tempo it settles on, what listeners hear and what reaches the log. A harness
 * owns the control tree and the tempo object and writes callbacks down as strings, so their order
 * and number can be compared. Tables hold the choice of source and the split between drifts and
 * jumps; the later tests cover threads, destruction, listeners and logging. Countdowns are ended
 * by calling timerCallback directly, so nothing waits in real time, and calls made on another
 * thread take effect only once deliverPendingMessages has run.
 */
#include <audition/sv_audition_player_tempo.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <foundation/z_simple_file_logger.h>
#include <zel/zel_settings_keys.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace ui = AuditionPlayerUiState;

/** The tempo with the controls the audition player makes ("volume" 1, "userTempo" 120), and a
    listener that writes down what it hears, in order.
*/
struct TempoHarness : AuditionPlayerTempo::Listener
{
    explicit TempoHarness (SimpleFileLogger* log = nullptr)
    {
        // Both properties are in the tree before the tempo object is built on it, so construction
        // already finds a user tempo of 120. The harness registers last and hears nothing of what
        // happens during construction.
        uiState.setProperty (ui::volume, 1.0, nullptr);
        uiState.setProperty (ui::userTempo, 120.0, nullptr);
        tempo = std::make_unique<AuditionPlayerTempo> (log, uiState);
        tempo->addListener (this);
    }

    ~TempoHarness() override
    {
        // A test may have destroyed the tempo object already, in which case it has to take the
        // harness off the listener list itself beforehand.
        if (tempo != nullptr)
            tempo->removeListener (this);
    }

    // Reads the tempo inside the callback, so the event holds the value in force at the moment of
    // the call. A whole number is written without decimals, as in "tempo 100".
    void tempoChanged() override { record ("tempo " + juce::String (tempo->getTempo())); }

    void tempoSourceChanged() override
    {
        record ("source " + AuditionPlayerTempo::getSourceName (tempo->getTempoSource()));
    }

    void userTempoLockChanged() override
    {
        record (juce::String ("lock ") + (tempo->isLockedToUserTempo() ? "on" : "off"));
    }

    void record (const juce::String& event)
    {
        events.push_back (event.toStdString());
        // The flag sticks: one callback off the message thread keeps it true, however many correct
        // ones follow.
        calledOffMessageThread = calledOffMessageThread || !juce::MessageManager::existsAndIsCurrentThread();
    }

    bool has (const std::string& event) const
    {
        return std::find (events.begin(), events.end(), event) != events.end();
    }

    // Declared before the tempo object and therefore destroyed after it, so the tree outlives the
    // object that was built on it.
    juce::ValueTree uiState{ui::controls};
    std::unique_ptr<AuditionPlayerTempo> tempo;
    std::vector<std::string> events;
    bool calledOffMessageThread = false;
};

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

/** A plug-in that reports this host tempo from the moment it connects. */
void connectDawAt (AuditionPlayerTempo& tempo, double bpm)
{
    // Connects first, so the report is handled as one from an active plug-in, where a small
    // difference would wait for the timer. The values passed in are 120, the starting host tempo,
    // or well away from it, so they apply at once.
    tempo.setDawConnected (true);
    tempo.dawTempoChangeReceived (bpm);
}

/** A device that offers this tempo. */
void connectElektronAt (AuditionPlayerTempo& tempo, double bpm)
{
    tempo.elektronConnected();
    tempo.elektronTempoChanged (true, bpm);
}

void lockUserTempoAt (AuditionPlayerTempo& tempo, double bpm)
{
    // The tempo comes before the lock. Setting it already makes the user the source when an item's
    // tempo was playing, so locking afterwards changes no tempo and announces only the lock.
    tempo.setUserTempo (bpm);
    tempo.setLockToUserTempo (true);
}
} // namespace

//==============================================================================
TEST (AuditionTempo, ChoosesTheSourceAndTempoOfEachSituation)
{
    using Tempo = AuditionPlayerTempo;

    struct Case
    {
        const char* situation;
        // Receives the control tree as well, because the speed toggles are switched through its
        // properties and not through a call on the tempo object.
        std::function<void (Tempo&, juce::ValueTree&)> steps;
        int source;
        double tempo;
        bool locked;
        // The device tempo as stored, which is separate from the tempo that plays: after a device
        // leaves, 140 is still stored while the item's 100 plays.
        double elektronTempo = Tempo::noElektronTempo;
        bool doubleSpeed = false;
        bool halfSpeed = false;
    };

    // Without a lock the order is plug-in, device, item, user, except that a user edit made after
    // the item's tempo displaces it. The lock replaces the value and not the source: with 95
    // locked and a host at 128, the source is still the plug-in but the tempo is 95.
    const std::vector<Case> cases = {
        {"no item tempo, no lock: the user's tempo", [] (Tempo& t, auto&) { t.setFileTempo (8.0); },
         Tempo::userSource, 120.0, false},
        {"an item of 100 bpm", [] (Tempo& t, auto&) { t.setFileTempo (100.0); }, Tempo::fileSource, 100.0,
         false},
        {"user tempo edited while the item's plays",
         [] (Tempo& t, auto&)
         {
             t.setFileTempo (100.0);
             t.setUserTempo (90.0);
         },
         Tempo::userSource, 90.0, false},
        {"plug-in at 120, no lock", [] (Tempo& t, auto&) { connectDawAt (t, 120.0); }, Tempo::dawSource,
         120.0, false},
        {"plug-in below 10 is no source",
         [] (Tempo& t, auto&)
         {
             connectDawAt (t, 8.0);
             t.setFileTempo (100.0);
         },
         Tempo::fileSource, 100.0, false},
        {"lock keeps the user's 95 over the host's 128",
         [] (Tempo& t, auto&)
         {
             lockUserTempoAt (t, 95.0);
             connectDawAt (t, 128.0);
         },
         Tempo::dawSource, 95.0, true},
        {"lock without a user tempo (9) leaves the host's",
         [] (Tempo& t, auto&)
         {
             lockUserTempoAt (t, ui::unsetUserTempo);
             connectDawAt (t, 128.0);
         },
         Tempo::dawSource, 128.0, true},
        {"plug-in gone with the lock on: the user's tempo, lock switched off",
         [] (Tempo& t, auto&)
         {
             lockUserTempoAt (t, 95.0);
             connectDawAt (t, 128.0);
             t.setDawConnected (false);
         },
         Tempo::userSource, 95.0, false},
        {"plug-in gone with the lock on and an item of 100: the lock goes, so the item's tempo",
         [] (Tempo& t, auto&)
         {
             // The item's tempo is remembered while the user's and the host's are in force. Losing
             // the plug-in releases the lock, and the choice falls back to the item's 100,
             // although the user's 95 was entered later.
             t.setFileTempo (100.0);
             lockUserTempoAt (t, 95.0);
             connectDawAt (t, 128.0);
             t.setDawConnected (false);
         },
         Tempo::fileSource, 100.0, false},
        {"plug-in gone without lock, item of 100",
         [] (Tempo& t, auto&)
         {
             t.setFileTempo (100.0);
             connectDawAt (t, 128.0);
             t.setDawConnected (false);
         },
         Tempo::fileSource, 100.0, false},
        {"host tempo that is not finite is ignored",
         [] (Tempo& t, auto&)
         {
             // A valid 124 goes in first, so that ignoring the bad values can be told from
             // resetting the tempo. Both ways in are tried, the host report and the direct setter.
             connectDawAt (t, 124.0);
             t.dawTempoChangeReceived (infinity);
             t.dawTempoChangeReceived (notANumber);
             t.setDawTempo (infinity);
         },
         Tempo::dawSource, 124.0, false},
        {"device at 140", [] (Tempo& t, auto&) { connectElektronAt (t, 140.0); }, Tempo::elektronSource,
         140.0, false, 140.0},
        {"device at 140 with the user's 95 locked",
         [] (Tempo& t, auto&)
         {
             lockUserTempoAt (t, 95.0);
             connectElektronAt (t, 140.0);
         },
         Tempo::elektronSource, 95.0, true, 140.0},
        {"device at 1200 is stored as 9 and is no source",
         [] (Tempo& t, auto&)
         {
             t.setFileTempo (100.0);
             // A device tempo out of range overwrites the stored one with the "no tempo" value,
             // unlike a host tempo that is not finite, which leaves the earlier one standing.
             connectElektronAt (t, 1200.0);
         },
         Tempo::fileSource, 100.0, false},
        {"device at 5 is stored as 9 and is no source",
         [] (Tempo& t, auto&)
         {
             t.setFileTempo (100.0);
             connectElektronAt (t, 5.0);
         },
         Tempo::fileSource, 100.0, false},
        {"device tempo that is not a number is stored as 9",
         [] (Tempo& t, auto&)
         {
             t.setFileTempo (100.0);
             connectElektronAt (t, notANumber);
         },
         Tempo::fileSource, 100.0, false},
        {"device at 999 and at 10 are sources",
         [] (Tempo& t, auto&)
         {
             connectElektronAt (t, 999.0);
             // The lower limit is inclusive: 10 is a source, while the 5 and the 8 of other cases
             // are not.
             t.setElektronTempo (10.0);
         },
         Tempo::elektronSource, 10.0, false, 10.0},
        {"device says it has no tempo any more",
         [] (Tempo& t, auto&)
         {
             t.setFileTempo (100.0);
             connectElektronAt (t, 140.0);
             // The 0 that comes with "no tempo" is not stored. The device stops being a source,
             // but its 140 remains readable.
             t.elektronTempoChanged (false, 0.0);
         },
         Tempo::fileSource, 100.0, false, 140.0},
        {"device gone",
         [] (Tempo& t, auto&)
         {
             t.setFileTempo (100.0);
             connectElektronAt (t, 140.0);
             t.elektronDisconnected();
         },
         Tempo::fileSource, 100.0, false, 140.0},
        {"the plug-in wins over the device",
         [] (Tempo& t, auto&)
         {
             connectElektronAt (t, 140.0);
             connectDawAt (t, 128.0);
         },
         Tempo::dawSource, 128.0, false, 140.0},
        {"whole-BPM option rounds the device's tempo",
         [] (Tempo& t, auto&)
         {
             const svtest::ScopedAppOption wholeBpm (SettingsKeys::elektron_tempo_only_whole_bpm, true);
             // The rounded 121 is expected of the stored device tempo too, not just of the tempo
             // that plays.
             connectElektronAt (t, 120.6);
         },
         Tempo::elektronSource, 121.0, false, 121.0},
        {"double speed switches half speed off",
         [] (Tempo&, juce::ValueTree& controls)
         {
             // The toggle set last wins, so the two are never left on together; the next case runs
             // the opposite order.
             controls.setProperty (ui::halfSpeedToggle, true, nullptr);
             controls.setProperty (ui::doubleSpeedToggle, true, nullptr);
         },
         Tempo::userSource, 120.0, false, Tempo::noElektronTempo, true, false},
        {"half speed switches double speed off",
         [] (Tempo&, juce::ValueTree& controls)
         {
             controls.setProperty (ui::doubleSpeedToggle, true, nullptr);
             controls.setProperty (ui::halfSpeedToggle, true, nullptr);
         },
         Tempo::userSource, 120.0, false, Tempo::noElektronTempo, false, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.situation);
        // A new harness for each case, so no tempo, lock or connection carries over into the next
        // one.
        TempoHarness harness;
        c.steps (*harness.tempo, harness.uiState);

        // Compares names instead of numbers, so a failure prints the sources in words.
        EXPECT_EQ (Tempo::getSourceName (harness.tempo->getTempoSource()), Tempo::getSourceName (c.source));
        EXPECT_DOUBLE_EQ (harness.tempo->getTempo(), c.tempo);
        EXPECT_EQ (harness.tempo->isLockedToUserTempo(), c.locked);
        EXPECT_DOUBLE_EQ (harness.tempo->getElektronTempo(), c.elektronTempo);
        EXPECT_EQ ((bool)harness.uiState[ui::doubleSpeedToggle], c.doubleSpeed);
        EXPECT_EQ ((bool)harness.uiState[ui::halfSpeedToggle], c.halfSpeed);

        // Whatever the path, the listeners' last word on the tempo is the tempo.
        const auto lastTempoEvent =
            std::find_if (harness.events.rbegin(), harness.events.rend(),
                          [] (const std::string& e) { return e.rfind ("tempo ", 0) == 0; });
        // The search goes backwards and matches the prefix, passing over source and lock events.
        // Stopping here matters because the next line dereferences the result. Cases that stay at
        // 120 must have announced it too, so the first announcement may not be dropped as
        // unchanged.
        ASSERT_NE (lastTempoEvent, harness.events.rend());
        EXPECT_EQ (*lastTempoEvent, "tempo " + juce::String (c.tempo).toStdString());
    }
}

//==============================================================================
TEST (AuditionTempo, JumpsApplyAtOnceAndDriftsWhenTheTimerFires)
{
    using Tempo = AuditionPlayerTempo;

    struct Case
    {
        const char* name;
        // The smallest distance from the value applied last that counts as a jump; anything nearer
        // is a drift and waits for the timer.
        double threshold;
        std::function<void (Tempo&)> connect;
        std::function<void (Tempo&, double)> report;
        // The lambdas spell out the reference as their return type; without it they would return
        // by value, and the test needs the delay object that the tempo itself uses.
        std::function<Tempo::TempoUpdateDelay&(Tempo&)> delay;
    };

    const std::vector<Case> cases = {
        {"DAW", 0.5, [] (Tempo& t) { connectDawAt (t, 120.0); },
         [] (Tempo& t, double bpm) { t.dawTempoChangeReceived (bpm); },
         [] (Tempo& t) -> Tempo::TempoUpdateDelay& { return t.getDawDelay(); }},
        {"Elektron", 1.1, [] (Tempo& t) { connectElektronAt (t, 120.0); },
         [] (Tempo& t, double bpm) { t.elektronTempoChanged (true, bpm); },
         [] (Tempo& t) -> Tempo::TempoUpdateDelay& { return t.getElektronDelay(); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempoHarness harness;
        auto& tempo = *harness.tempo;
        auto& delay = c.delay (tempo);

        c.connect (tempo);
        ASSERT_DOUBLE_EQ (tempo.getTempo(), 120.0);
        EXPECT_FALSE (delay.isTimerRunning());

        // Drifts just short of the threshold wait; the countdown keeps the latest value.
        c.report (tempo, 120.0 + c.threshold - 0.01);
        // Both reports are measured against the applied 120. For the DAW, 120.49 starts the
        // countdown and 120.2 then replaces it as the waiting value.
        c.report (tempo, 120.2);
        EXPECT_DOUBLE_EQ (tempo.getTempo(), 120.0);
        EXPECT_TRUE (delay.isTimerRunning());
        EXPECT_EQ (delay.getTimerInterval(), 2000);

        harness.events.clear();
        // Stands in for the 2000 ms running out. The waiting 120.2 becomes the tempo with a single
        // event, as the source stays the same.
        delay.timerCallback();
        EXPECT_DOUBLE_EQ (tempo.getTempo(), 120.2);
        EXPECT_FALSE (delay.isTimerRunning());
        EXPECT_EQ (harness.events, std::vector<std::string> ({"tempo 120.2"}));

        // A jump of exactly the threshold from the value applied last is a jump, even where the
        // difference of the two doubles falls a hair short of it.
        const auto jump = 120.2 + c.threshold;
        c.report (tempo, jump);
        EXPECT_DOUBLE_EQ (tempo.getTempo(), jump);
        EXPECT_FALSE (delay.isTimerRunning());

        // A jump that arrives during a countdown applies and ends the countdown.
        c.report (tempo, jump + 0.1);
        EXPECT_TRUE (delay.isTimerRunning());
        // For the DAW, 120.8 is waiting when 125.7 arrives. If the countdown went on, it would
        // later pull the tempo back to 120.8.
        c.report (tempo, jump + 5.0);
        EXPECT_DOUBLE_EQ (tempo.getTempo(), jump + 5.0);
        EXPECT_FALSE (delay.isTimerRunning());
    }
}

TEST (AuditionTempo, AHostTempoAppliesAtOnceUntilThePluginIsTheActivePlayer)
{
    TempoHarness harness;
    auto& tempo = *harness.tempo;
    auto& delay = tempo.getDawDelay();

    // A host at 120.2 after an earlier one at 120: a drift for the delay, but nothing of this
    // host plays yet, so its tempo is in force before the first sound is rendered for it.
    tempo.dawTempoChangeReceived (120.0);
    tempo.dawTempoChangeReceived (120.2);
    // Asks for the host tempo, since the user's 120 is still what plays and would hide the change.
    EXPECT_DOUBLE_EQ (tempo.getDawTempo(), 120.2);
    EXPECT_FALSE (delay.isTimerRunning());
    EXPECT_EQ (tempo.getTempoSource(), AuditionPlayerTempo::userSource);

    tempo.setDawConnected (true);
    EXPECT_EQ (tempo.getTempoSource(), AuditionPlayerTempo::dawSource);
    EXPECT_DOUBLE_EQ (tempo.getTempo(), 120.2);

    // Once the plug-in plays, drifts wait as before.
    tempo.dawTempoChangeReceived (120.4);
    EXPECT_DOUBLE_EQ (tempo.getTempo(), 120.2);
    EXPECT_TRUE (delay.isTimerRunning());

    // Back to the device: the waiting drift gives way to the next report at once.
    tempo.setDawConnected (false);
    tempo.dawTempoChangeReceived (120.3);
    // 120.3 is only 0.1 from the applied 120.2, so an active plug-in would have had to wait. The
    // waiting 120.4 is dropped and cannot overwrite it later.
    EXPECT_DOUBLE_EQ (tempo.getDawTempo(), 120.3);
    EXPECT_FALSE (delay.isTimerRunning());
}

TEST (AuditionTempo, AReportThatIsNotANumberHoldsBackNoLaterJump)
{
    TempoHarness harness;
    auto& tempo = *harness.tempo;
    connectElektronAt (tempo, 120.0);

    // Comparisons with a NaN are false, so if it became the value that later reports are measured
    // against, no difference would reach the threshold and the 126 below would wait as a drift.
    tempo.elektronTempoChanged (true, notANumber);
    EXPECT_DOUBLE_EQ (tempo.getElektronTempo(), AuditionPlayerTempo::noElektronTempo);
    EXPECT_EQ (tempo.getTempoSource(), AuditionPlayerTempo::userSource);

    tempo.elektronTempoChanged (true, 126.0);
    EXPECT_FALSE (tempo.getElektronDelay().isTimerRunning());
    EXPECT_EQ (tempo.getTempoSource(), AuditionPlayerTempo::elektronSource);
    EXPECT_DOUBLE_EQ (tempo.getTempo(), 126.0);
}

//==============================================================================
TEST (AuditionTempo, CallsFromOtherThreadsRunOnTheMessageThreadInOrder)
{
    TempoHarness harness;
    auto& tempo = *harness.tempo;

    std::thread renderThread (
        [&tempo]
        {
            tempo.setDawConnected (true);
            tempo.dawTempoChangeReceived (124.0);
            tempo.dawTempoChangeReceived (124.3); // a drift: starts the countdown
            tempo.elektronConnected();
            tempo.elektronTempoChanged (true, 90.0);
        });
    // Joined before the checks, so all five calls have been made and any effect they had on the
    // calling thread would show.
    renderThread.join();

    // Nothing ran on the calling thread.
    EXPECT_EQ (tempo.getTempoSource(), AuditionPlayerTempo::userSource);
    EXPECT_DOUBLE_EQ (tempo.getDawTempo(), 120.0);
    EXPECT_TRUE (harness.events.empty());

    svtest::deliverPendingMessages();

    EXPECT_EQ (tempo.getTempoSource(), AuditionPlayerTempo::dawSource);
    EXPECT_DOUBLE_EQ (tempo.getTempo(), 124.0);
    EXPECT_DOUBLE_EQ (tempo.getElektronTempo(), 90.0);
    EXPECT_TRUE (tempo.getDawDelay().isTimerRunning());
    // Shows that the order was kept: 124.3 waits because the plug-in was already connected and 124
    // already applied. Run before the connection, it would have applied at once.
    EXPECT_DOUBLE_EQ (tempo.getDawDelay().getPendingValue(), 124.3);
    EXPECT_FALSE (harness.events.empty());
    EXPECT_FALSE (harness.calledOffMessageThread);

    tempo.getDawDelay().timerCallback();
    EXPECT_DOUBLE_EQ (tempo.getTempo(), 124.3);
}

TEST (AuditionTempo, CallsPostedBeforeDestructionAreDropped)
{
    TempoHarness harness;
    // The thread is joined in the same statement, so the call is already queued when the tempo
    // object is destroyed.
    std::thread ([&harness] { harness.tempo->setDawConnected (true); }).join();

    // Has to happen while the object still exists; the harness destructor skips this step once the
    // pointer is null.
    harness.tempo->removeListener (&harness);
    harness.tempo.reset();
    svtest::deliverPendingMessages(); // would run the posted call on the deleted object

    EXPECT_TRUE (harness.events.empty());
}

//==============================================================================
TEST (AuditionTempo, ListenersHearEachChangeOnce)
{
    TempoHarness harness;
    auto& tempo = *harness.tempo;
    tempo.addListener (&harness); // a second add changes nothing

    tempo.setFileTempo (100.0);
    EXPECT_EQ (std::count (harness.events.begin(), harness.events.end(), "source file"), 1);
    EXPECT_EQ (harness.events.back(), "tempo 100");

    harness.events.clear();
    lockUserTempoAt (tempo, 95.0);
    // The whole sequence is compared, order included: the source leaves the item, the tempo goes
    // from 100 to 95, and the lock follows without a second tempo event.
    EXPECT_EQ (harness.events, std::vector<std::string> ({"source user", "tempo 95", "lock on"}));

    harness.events.clear();
    tempo.setLockToUserTempo (true);
    tempo.announceTempoIfChanged();
    EXPECT_TRUE (harness.events.empty());

    // A plug-in that takes over at the user's locked tempo changes the source, not the tempo.
    connectDawAt (tempo, 128.0);
    EXPECT_EQ (harness.events, std::vector<std::string> ({"source daw"}));

    // A listener may leave while it is being told.
    struct LeavingListener : AuditionPlayerTempo::Listener
    {
        AuditionPlayerTempo* tempo = nullptr;
        int calls = 0;
        void tempoChanged() override
        {
            ++calls;
            // Changes the listener list in the middle of a notification, which must neither upset
            // the round in progress nor keep the harness from hearing later changes.
            tempo->removeListener (this);
        }
    } leaving;
    leaving.tempo = &tempo;
    tempo.addListener (&leaving);

    // Unlocking moves the tempo from 95 to the host's 128, which is the one call the leaving
    // listener gets. The jump to 140 then reaches the harness alone.
    tempo.setLockToUserTempo (false);
    tempo.dawTempoChangeReceived (140.0);
    EXPECT_EQ (leaving.calls, 1);
    EXPECT_EQ (harness.events.back(), "tempo 140");
}

TEST (AuditionTempo, WritesItsDecisionsToTheAuditionLog)
{
    const svtest::TempFolder folder;
    SimpleFileLogger log (folder / "audition_player.log");

    {
        // The inner scope ends the harness, and with it the tempo object, before the log is read,
        // while the log outlives the object that holds a pointer to it.
        TempoHarness harness (&log);
        connectDawAt (*harness.tempo, 124.0);
        harness.tempo->setUserTempo (100.0);
    }

    const auto text = log.getFile().loadFileAsString();

    for (const auto* line :
         {"Daw tempo change received. 124", "daw tempo set to 124", "playCloudItem set tempoSource to user",
          "tempo source updated to daw with value 124", "AuditionPlayerUiState controls changed",
          "setUserTempo 100"})
    {
        SCOPED_TRACE (line);
        // Looks for each text anywhere in the log, so the order of the entries and whatever
        // surrounds them are left open.
        EXPECT_TRUE (text.contains (line));
    }
}
