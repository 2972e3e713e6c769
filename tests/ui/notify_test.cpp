/*
 * Checks how notification requests are normalised, how questions are declined when no interface is
 * installed, and how SvNotifyWindows opens its windows and reports their answers. On the message
 * thread a window is up before the call returns, while a call from another thread blocks until the
 * message loop has shown it, so tests with workers pump messages as they wait. Answers come later
 * through callbacks, which Answers collects under a lock as pairs of tag and result. The fixture
 * starts with no modal window and closes leftovers at the end.
 */
#include <common/sv_test_support.h>
#include <ui/sv_message_window.h>
#include <ui/sv_notify_windows.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
/** What the callbacks of one test received, from whichever thread they ran on. */
class Answers
{
public:
    // The callback holds a plain pointer to this object, so the object must outlive each window
    // that may still answer; the fixture sees to that by closing the windows in TearDown(), before
    // its members are destroyed. The tag tells the answers of several calls apart.
    SvNotify::ResultCallback callback (int tag = 0)
    {
        return [this, tag] (SvNotify::ButtonResult result)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            const bool onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            // One answer on a wrong thread turns the flag false for good. It also starts out true,
            // so it means something just when an answer has arrived.
            allOnMessageThread = allOnMessageThread && onMessageThread;
            received.push_back ({tag, (int)result});
        };
    }

    // Returns a copy made under the lock, so the caller can walk it while further answers come in.
    // size() locks through this method too and must not be called with the mutex held, because
    // std::mutex is not recursive.
    std::vector<std::pair<int, int>> get() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return received;
    }

    size_t size() const { return get().size(); }

    bool onMessageThread() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return allOnMessageThread;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::pair<int, int>> received; // (tag, result)
    bool allOnMessageThread = true;
};

/** A thread that makes one call and records when it started and when the call returned. */
class CallingThread : public juce::Thread
{
public:
    explicit CallingThread (std::function<void()> callToMake)
        : juce::Thread ("notify caller"), call (std::move (callToMake))
    {
    }

    // The thread must have ended before the members that run() uses are destroyed, so the wait
    // belongs in this destructor and not in the base class.
    ~CallingThread() override { stopThread (20000); }

    void run() override
    {
        // Set before the call, so seeing it true does not prove that the call has begun; returned
        // stays false for as long as the call blocks.
        started = true;
        call();
        returned = true;
    }

    std::atomic<bool> started{false}, returned{false};

private:
    std::function<void()> call;
};

int numModalWindows()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

// Index 0 is the modal window in front, the one opened last. With no modal window the result is
// null, which the callers' dynamic_cast passes on.
juce::Component* frontWindow()
{
    return juce::ModalComponentManager::getInstance()->getModalComponent (0);
}

/** Every alert window on screen, in no particular order. */
std::vector<SvAlertWindow*> openAlertWindows()
{
    std::vector<SvAlertWindow*> found;
    auto& desktop = juce::Desktop::getInstance();

    // The desktop may also hold windows of other types and dismissed ones that still await
    // deletion; the cast and the two checks leave these out. Asking isCurrentlyModal (false)
    // accepts windows beneath another modal one, which matters when several are open.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<SvAlertWindow*> (desktop.getComponent (i)))
            if (window->isVisible() && window->isCurrentlyModal (false))
                found.push_back (window);

    return found;
}

void closeAllDialogs()
{
    // Cancelling a question still reports an answer, SvNotify::noButton, during the pumping below,
    // so the object behind its callback must still exist.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    EXPECT_TRUE (svtest::pumpMessagesUntil ([] { return numModalWindows() == 0; }));
    svtest::pumpMessagesFor (20); // lets the modal manager delete the dismissed windows
}

class NotifyWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Constructing an SvNotifyWindows installs it as the instance, so the member is already in
        // place here. A window left by an earlier test would make frontWindow() and the counts
        // misleading, so it stops the test at once.
        ASSERT_EQ (SvNotify::getInstance(), &notifier);
        ASSERT_EQ (numModalWindows(), 0);
    }

    void TearDown() override { closeAllDialogs(); }

    SvNotifyWindows notifier;
    Answers answers;
};
} // namespace

//==============================================================================
TEST (NotifyRequests, NormalisingCountsButtonsFromTheLastCaptionAndFillsTheFirst)
{
    // The position of the last caption that is not empty gives the count: with "", "No", "" that
    // is position 2, so there are two buttons and the empty first one becomes OK. Other empty
    // captions stay empty.
    const struct
    {
        const char *button1, *button2, *button3;
        int numButtons;
        const char* firstCaption;
    } cases[] = {
        {"", "", "", 1, "OK"},
        {"Close", "", "", 1, "Close"},
        {"Yes", "No", "", 2, "Yes"},
        {"", "No", "", 2, "OK"},
        {"Keep both", "Replace", "Don't copy", 3, "Keep both"},
        {"Keep", "", "Delete", 3, "Keep"}, // the middle button stays, without a caption
        {"", "", "Delete", 3, "OK"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.button1) + "|" + c.button2 + "|" + c.button3);
        NotifyRequest request (5, 1, "Title", "Message", c.button1, c.button2, c.button3, 650, 1);
        EXPECT_EQ (request.numButtons, 1) << "until normalised";

        // No callback was passed to the constructor, yet the request must hold a callable one
        // after this step, so an answer can be reported without a test for null.
        request.normalise();
        EXPECT_EQ (request.numButtons, c.numButtons);
        EXPECT_EQ (request.button1Text, juce::String (c.firstCaption));
        EXPECT_EQ (request.button2Text, juce::String (c.button2));
        EXPECT_EQ (request.button3Text, juce::String (c.button3));
        EXPECT_EQ (request.width, 650);
        EXPECT_EQ (request.layout, 1);
        EXPECT_EQ (request.errorCode, 5);
        ASSERT_NE (request.callback, nullptr);
        request.callback (SvNotify::firstButton); // the default does nothing, and may be called
    }

    const struct
    {
        const char *button1, *button2;
        int numButtons;
        const char* firstCaption;
    } messageCases[] = {
        {"", "", 1, "OK"},
        {"Top up", "", 1, "Top up"},
        {"Top up", "Not now", 2, "Top up"},
        {"", "Not now", 2, "OK"},
    };

    for (const auto& c : messageCases)
    {
        SCOPED_TRACE (juce::String (c.button1) + "|" + c.button2);
        MessageWindowRequest request;
        request.button1Text = c.button1;
        request.button2Text = c.button2;
        request.normalise();
        EXPECT_EQ (request.numButtons, c.numButtons);
        EXPECT_EQ (request.button1Text, juce::String (c.firstCaption));
        EXPECT_EQ (request.width, 743);
    }
}

TEST (NotifyFallback, WithoutAnInterfaceQuestionsAreDeclinedLaterOnTheMessageThread)
{
    ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    // No SvNotifyWindows exists in this test, which is why it does not use the fixture;
    // getInstance() still returns an object that can be called.
    auto* fallback = SvNotify::getInstance();
    Answers answers;

    fallback->notify (0, 0, "Message", "Goes to standard error.", 0);
    fallback->askYesNo (0, "Question", "Nobody is there.", answers.callback (1));
    fallback->askOkCancel (0, "Question", "Nobody is there.", answers.callback (2));
    EXPECT_EQ (fallback->askWithButtons (0, "Question", "?", "A", "B", "C", 400, answers.callback (3), 0),
               nullptr);
    fallback->askTwoButtons ("Offer", "?", "Take", "", answers.callback (4));
    EXPECT_EQ (answers.size(), 0u) << "never inside the call";

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return answers.size() == 4; }));
    // Declining means the last button: index 1 for Yes/No and OK/Cancel, 2 for three buttons, and
    // 0 for the offer, whose empty second caption leaves it one button. The answers keep the order
    // of the calls, and notify() adds none.
    EXPECT_EQ (answers.get(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 2}, {4, 0}}));
    EXPECT_TRUE (answers.onMessageThread());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

//==============================================================================
TEST_F (NotifyWindowsTest, EachCallShowsTheWindowItDescribes)
{
    struct Expected
    {
        const char* name;
        std::function<void (SvNotify&, SvNotify::ResultCallback)> call;
        bool vertical;
        juce::StringArray captions;
        int width, kind;
        juce::String linkText; // empty: no link
    };

    // A width of 0 or below becomes 400. Error code 0 gives no link, 7 and 3 give a code padded to
    // two digits such as UC07, and 12 gives the help text instead. The questions are of kind 1,
    // and a last argument of 1 to askWithButtons() selects the vertical window.
    const Expected cases[] = {
        {"notify, width 0",
         [] (SvNotify& n, auto) { n.notify (0, 0, "Message", "Could not save.", 0); },
         false,
         {"OK"},
         400,
         0,
         {}},
        {"notify, width 450, error 7",
         [] (SvNotify& n, auto) { n.notify (7, 1, "Folder", "Not readable.", 450); },
         false,
         {"OK"},
         450,
         1,
         " [UC07]"},
        {"notify, negative width",
         [] (SvNotify& n, auto) { n.notify (12, 0, "Oops", "", -5); },
         false,
         {"OK"},
         400,
         0,
         " [Get Help]"},
        {"askOkCancel",
         [] (SvNotify& n, auto cb) { n.askOkCancel (0, "Delete?", "It goes.", cb); },
         false,
         {"OK", "CANCEL"},
         400,
         1,
         {}},
        {"askYesNo",
         [] (SvNotify& n, auto cb) { n.askYesNo (3, "Retry?", "", cb); },
         false,
         {"Yes", "No"},
         400,
         1,
         " [UC03]"},
        {"askWithButtons, three, horizontal",
         [] (SvNotify& n, auto cb)
         { n.askWithButtons (0, "Copy", "Exists.", "Keep both", "Replace", "Don't copy", 650, cb, 0); },
         false,
         {"Keep both", "Replace", "Don't copy"},
         650,
         1,
         {}},
        {"askWithButtons, blank middle",
         [] (SvNotify& n, auto cb) { n.askWithButtons (0, "Copy", "", "Keep", "", "Delete", 500, cb, 0); },
         false,
         {"Keep", "", "Delete"},
         500,
         1,
         {}},
        {"askWithButtons, vertical, empty first caption",
         [] (SvNotify& n, auto cb)
         { n.askWithButtons (0, "Buy?", "Costs 3 points.", "", "", "", 500, cb, 1); },
         true,
         {"OK"},
         500,
         1,
         {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.call (notifier, answers.callback());

        auto* window = dynamic_cast<SvAlertWindow*> (frontWindow());
        ASSERT_NE (window, nullptr) << "shown before the call returns";
        EXPECT_EQ (dynamic_cast<SvAlertWindowVertical*> (window) != nullptr, c.vertical);
        EXPECT_EQ (window->getWidth(), c.width);
        EXPECT_EQ (window->getKind(), c.kind);
        ASSERT_EQ (window->getNumButtons(), c.captions.size());

        for (int i = 0; i < c.captions.size(); ++i)
            EXPECT_EQ (window->getButton (i)->getButtonText(), c.captions[i]);

        if (c.linkText.isEmpty())
        {
            EXPECT_EQ (window->getErrorLink(), nullptr);
        }
        else
        {
            ASSERT_NE (window->getErrorLink(), nullptr);
            EXPECT_EQ (window->getErrorLink()->getButtonText(), c.linkText);
        }

        closeAllDialogs();
    }
}

TEST_F (NotifyWindowsTest, TheTwoButtonQuestionOpensTheMessageWindow)
{
    notifier.askTwoButtons ("Top up Storage?", "Your cloud storage is full.", "Top up", "Not now",
                            answers.callback());

    auto* window = dynamic_cast<SvSubscribeMessageWindow*> (frontWindow());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Top up Storage?");
    EXPECT_EQ (window->getWidth(), 743);
    EXPECT_EQ (window->getHeight(), 448);
    ASSERT_EQ (window->getNumButtons(), 2);
    EXPECT_EQ (window->getButton (0)->getButtonText(), "Top up");
    EXPECT_EQ (window->getButton (1)->getButtonText(), "Not now");

    window->getButton (1)->triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return answers.size() == 1; }));
    EXPECT_EQ (answers.get()[0].second, 1);
    EXPECT_TRUE (answers.onMessageThread());
}

TEST_F (NotifyWindowsTest, HiddenNotificationsShowNothingFromAnyThread)
{
    notifier.notify (0, SvNotify::kindHidden, "Hidden", "Not shown.", 0);
    EXPECT_EQ (numModalWindows(), 0);

    // A worker that shows a window blocks until the message loop has run. A hidden notification
    // needs no window, so this call must end while the message thread does nothing but wait.
    CallingThread worker ([this]
                          { notifier.notify (5, SvNotify::kindHidden, "Hidden", "Not shown either.", 450); });
    worker.startThread();

    // The worker does not wait for the message thread: it returns although nothing is pumped.
    EXPECT_TRUE (worker.waitForThreadToExit (20000));
    EXPECT_TRUE (worker.returned);

    svtest::pumpMessagesFor (50);
    EXPECT_EQ (numModalWindows(), 0);
}

TEST_F (NotifyWindowsTest, OnTheMessageThreadTheWindowIsUpAtOnceAndTheAnswerComesLater)
{
    notifier.askYesNo (0, "Question", "Well?", answers.callback());

    ASSERT_EQ (numModalWindows(), 1);
    EXPECT_EQ (answers.size(), 0u);

    auto* window = dynamic_cast<SvAlertWindow*> (frontWindow());
    ASSERT_NE (window, nullptr);
    // The window is deleted after it was answered, so its plain pointer cannot be tested later;
    // the SafePointer turns null when that happens.
    juce::Component::SafePointer<juce::Component> alive (window);
    window->getButton (1)->triggerClick();
    EXPECT_EQ (answers.size(), 0u) << "the click is delivered with the next messages";

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return answers.size() == 1 && alive == nullptr; }));
    EXPECT_EQ (answers.get()[0].second, SvNotify::secondButton);
}

TEST_F (NotifyWindowsTest, SeveralWindowsAreModalInTurn)
{
    notifier.askYesNo (0, "First", "", answers.callback (1));
    notifier.askOkCancel (0, "Second", "", answers.callback (2));

    // The second window lies on top and is answered first, so the record starts with tag 2 and OK
    // (0), followed by tag 1 and No (1). Once the top one is answered, frontWindow() gives the
    // first again.
    ASSERT_EQ (numModalWindows(), 2);
    auto* second = dynamic_cast<SvAlertWindow*> (frontWindow());
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getName(), "Second");

    second->getButton (0)->triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return answers.size() == 1; }));

    auto* first = dynamic_cast<SvAlertWindow*> (frontWindow());
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getName(), "First");
    first->getButton (1)->triggerClick();

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return answers.size() == 2; }));
    EXPECT_EQ (answers.get(), (std::vector<std::pair<int, int>>{{2, 0}, {1, 1}}));
}

TEST_F (NotifyWindowsTest, DismissingThroughTheHandleReportsNoButton)
{
    auto* handle = notifier.askWithButtons (0, "Buy?", "", "Buy", "Cancel", "", 500, answers.callback(), 1);
    ASSERT_NE (handle, nullptr);

    auto* window = dynamic_cast<SvAlertWindow*> (frontWindow());
    // The handle is a base class part of the window, and its address may differ from the window's,
    // so the pointer is converted before comparing. Dismissing then reports noButton, not the last
    // button, Cancel.
    ASSERT_EQ (static_cast<SvAlertWindowHandle*> (window), handle);
    juce::Component::SafePointer<juce::Component> alive (window);

    handle->dismiss();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return answers.size() == 1 && alive == nullptr; }));
    EXPECT_EQ (answers.get()[0].second, SvNotify::noButton);
    EXPECT_EQ (numModalWindows(), 0);
}

TEST_F (NotifyWindowsTest, RunModalReturnsTheChosenIndex)
{
    // The click is queued before the nested loop starts; the loop delivers it. Should it fail,
    // a later dismissal ends the loop so the test reports instead of hanging.
    for (int button : {0, 1, -1})
    {
        SCOPED_TRACE (button);

        juce::MessageManager::callAsync (
            [button]
            {
                // If no window is up when this runs, it does nothing, and the timer below ends the
                // wait. A button of -1 selects the dismissal.
                if (auto* window = dynamic_cast<SvAlertWindow*> (frontWindow()))
                {
                    if (button >= 0)
                        window->getButton (button)->triggerClick();
                    else
                        window->dismiss();
                }
            });

        // The timer outlives this pass of the loop, since it is due 20 seconds later even when all
        // went well. The shared flag is still alive then and keeps it from cancelling the windows
        // of a later test.
        auto finished = std::make_shared<bool> (false);
        juce::Timer::callAfterDelay (
            20000,
            [finished]
            {
                if (!*finished)
                    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            });

        // Blocks in a nested message loop until the window is answered, and returns the index
        // directly: 0 for Yes, 1 for No, -1 for a dismissal.
        const int result = SvNotifyWindows::runModal ({0, 1, "Question", "Well?", "Yes", "No", {}, 400, 0});
        *finished = true;

        EXPECT_EQ (result, button);
        EXPECT_EQ (numModalWindows(), 0);
        EXPECT_TRUE (openAlertWindows().empty()) << "the window is gone when runModal returns";
    }
}

TEST_F (NotifyWindowsTest, AReplacedNotifySendsMessagesElsewhereWhileQuestionsStillOpenWindows)
{
    // The arrangement of the built-in test mode: only notify() is replaced.
    struct RecordingWindows : public SvNotifyWindows
    {
        void notify (int, int, const juce::String& title, const juce::String&, int) override
        {
            titles.add (title);
        }

        juce::StringArray titles;
    };

    {
        // Building this object installs it through the base constructor in place of the fixture's
        // notifier. The inner scope destroys it before the fixture's one is put back.
        RecordingWindows recording;
        ASSERT_EQ (SvNotify::getInstance(), &recording);

        SvNotify::getInstance()->notify (0, 0, "Message", "Recorded only.", 0);
        EXPECT_EQ (recording.titles, juce::StringArray{"Message"});
        EXPECT_EQ (numModalWindows(), 0);

        // askYesNo() is inherited, so it opens a real window although notify() is replaced; the
        // window is closed while recording still exists.
        SvNotify::getInstance()->askYesNo (0, "Question", "Shown.", answers.callback());
        EXPECT_EQ (numModalWindows(), 1);
        closeAllDialogs();
        EXPECT_EQ (answers.get()[0].second, SvNotify::noButton);
    }

    // The fixture's interface was replaced, so it is no longer installed; put it back.
    EXPECT_NE (SvNotify::getInstance(), &notifier);
    SvNotify::setInstance (&notifier);
}

//==============================================================================
TEST_F (NotifyWindowsTest, WorkerThreadsTellAndAskAndTheAnswersArriveOnTheMessageThread)
{
    constexpr int numWorkers = 4;
    std::vector<std::unique_ptr<CallingThread>> workers;
    std::atomic<SvAlertWindowHandle*> handles[numWorkers]{};

    for (int i = 0; i < numWorkers; ++i)
    {
        // i is captured by value because the loop variable may have changed by the time the thread
        // runs. Workers 0 and 2 tell, workers 1 and 3 ask, and the tag keeps the asker's number.
        workers.push_back (std::make_unique<CallingThread> (
            [this, i, &handles]
            {
                const auto title = "Worker " + juce::String (i);

                if (i % 2 == 0)
                    notifier.notify (0, 1, title, "Done.", 0);
                else
                    handles[i] = notifier.askWithButtons (0, title, "Go on?", "Go", "Stop", "", 400,
                                                          answers.callback (i), 0);
            }));
    }

    for (auto& worker : workers)
        worker->startThread();

    // Each call returns once its window is on screen, which needs the message loop.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            for (auto& worker : workers)
                if (!worker->returned)
                    return false;

            return true;
        }));

    // The workers run side by side, so the order of the four windows is not fixed, and they are
    // collected without relying on which one is in front.
    auto windows = openAlertWindows();
    ASSERT_EQ (windows.size(), (size_t)numWorkers);
    EXPECT_EQ (answers.size(), 0u) << "nobody has answered yet";

    for (int i = 1; i < numWorkers; i += 2)
        EXPECT_NE (handles[i].load(), nullptr);

    // Answer every question with its second button and close the messages.
    for (auto* window : windows)
        window->getButton (window->getNumButtons() - 1)->triggerClick();

    // Two of the four windows asked, so 4 / 2 = 2 answers are due; the notify windows close
    // without adding one.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return answers.size() == (size_t)numWorkers / 2 && numModalWindows() == 0; }));
    EXPECT_TRUE (answers.onMessageThread());

    for (const auto& [tag, result] : answers.get())
    {
        EXPECT_EQ (tag % 2, 1);
        EXPECT_EQ (result, SvNotify::secondButton);
    }
}

TEST_F (NotifyWindowsTest, AWorkerAskingWhileTheMessageThreadStopsItEndsPromptly)
{
    // The message thread cannot show anything while it waits in stopThread() for the worker;
    // the worker must notice that it is being stopped instead of waiting for the window.
    const struct
    {
        const char* name;
        std::function<void (SvNotify&, SvNotify::ResultCallback)> call;
    } cases[] = {
        {"notify", [] (SvNotify& n, auto) { n.notify (0, 0, "Message", "Never shown.", 0); }},
        {"askOkCancel", [] (SvNotify& n, auto cb) { n.askOkCancel (0, "Question", "Never shown.", cb); }},
        {"askYesNo", [] (SvNotify& n, auto cb) { n.askYesNo (0, "Question", "Never shown.", cb); }},
        {"askWithButtons",
         [] (SvNotify& n, auto cb) {
             // With no window shown there is no handle to give back, so the abandoned call returns
             // null.
             EXPECT_EQ (n.askWithButtons (0, "Question", "Never shown.", "A", "B", "C", 500, cb, 0), nullptr);
         }},
        {"askTwoButtons",
         [] (SvNotify& n, auto cb) { n.askTwoButtons ("Offer", "Never shown.", "Take", "Leave", cb); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        CallingThread worker ([&] { c.call (notifier, answers.callback()); });
        worker.startThread();

        // Not pumping: the worker's request stays queued, as it would behind a blocked message thread.
        while (!worker.started)
            juce::Thread::sleep (1);

        juce::Thread::sleep (200); // lets the worker get into its wait; correctness does not depend on it
        EXPECT_FALSE (worker.returned) << "the call waits for its window";

        // What stopThreadOrCrash() does, without ending the test run should the worker hang.
        EXPECT_TRUE (worker.stopThread (20000));
        // stopThread() signals the thread to end and waits up to 20 seconds for it; this flag
        // shows that the call came back by itself and run() went on past it.
        EXPECT_TRUE (worker.returned);

        // The abandoned request is dropped when the message thread gets to it.
        svtest::pumpMessagesFor (100);
        EXPECT_EQ (numModalWindows(), 0);
        // The callback is dropped with the request: unlike a dismissed window, an abandoned
        // question reports nothing, not even noButton.
        EXPECT_EQ (answers.size(), 0u);
    }
}

TEST_F (NotifyWindowsTest, AThreadThatIsNotAJuceThreadIsServedToo)
{
    // Nothing can ask such a thread to stop, so it simply waits for its window.
    std::atomic<SvAlertWindowHandle*> handle{nullptr};
    std::atomic<bool> returned{false};

    std::thread plainThread (
        [&]
        {
            handle = notifier.askWithButtons (0, "Question", "From a plain thread.", "Yes", "No", "", 400,
                                              answers.callback(), 0);
            // Set after handle, so once the message thread sees this as true, the handle is stored
            // as well.
            returned = true;
        });

    // The result is kept and asserted after join(), because leaving the test while the std::thread
    // is still joinable would end the whole program.
    const bool served = svtest::pumpMessagesUntil ([&] { return returned.load(); });
    plainThread.join();
    ASSERT_TRUE (served);

    auto* window = dynamic_cast<SvAlertWindow*> (frontWindow());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (static_cast<SvAlertWindowHandle*> (window), handle.load());

    handle.load()->dismiss();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return answers.size() == 1; }));
    EXPECT_EQ (answers.get()[0].second, SvNotify::noButton);
    EXPECT_TRUE (answers.onMessageThread());
}
