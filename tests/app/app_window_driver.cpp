#include "app_window_driver.h"

#include <common/sv_test_picture.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <set>

#include <unistd.h>

// Xlib's macros (None, Bool, Status...) clash with names in JUCE and GoogleTest, so it comes
// last, and this file is compiled on its own rather than in a batch.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace svtest
{
juce::File findProgram (const juce::String& name)
{
    juce::StringArray folders;
    folders.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", {});

    for (auto& folder : folders)
    {
        const auto candidate = juce::File::createFileWithoutCheckingPath (folder).getChildFile (name);

        if (folder.startsWithChar ('/') && candidate.existsAsFile() &&
            ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }

    return {};
}

juce::File findXdotool()
{
    return findProgram ("xdotool");
}

namespace
{
XdotoolResult runXdotoolAsGiven (const juce::StringArray& arguments);

/** The NAME=value lines that xdotool prints with "--shell", one value each. */
juce::StringPairArray readShellValues (const juce::String& output)
{
    juce::StringPairArray values;

    for (auto& line : juce::StringArray::fromLines (output))
        if (line.containsChar ('='))
            values.set (line.upToFirstOccurrenceOf ("=", false, false).trim(),
                        line.fromFirstOccurrenceOf ("=", false, false).trim());

    return values;
}

/** Where the pointer stands, from `xdotool getmouselocation --shell`; nothing when unknown. */
std::optional<juce::Point<int>> pointerPosition()
{
    const auto answer = runXdotoolAsGiven ({"getmouselocation", "--shell"});

    if (!answer.finished || answer.exitCode != 0)
        return {};

    const auto values = readShellValues (answer.output);
    return juce::Point<int> (values["X"].getIntValue(), values["Y"].getIntValue());
}

/** The arguments without the "--sync" of a leading "mousemove --sync [--window W] x y" whose
    target is where the pointer already stands: xdotool would then wait for a motion that never
    comes, some 15 seconds, before going on (as when a test clicks a window that opened at the
    same place as the one it clicked before).
*/
juce::StringArray withoutPointlessSync (const juce::StringArray& arguments)
{
    if (arguments.size() < 4 || arguments[0] != "mousemove" || arguments[1] != "--sync")
        return arguments;

    int next = 2;
    juce::Point<int> origin;

    if (arguments[next] == "--window")
    {
        if (arguments.size() < next + 4)
            return arguments;

        origin = getWindowGeometry (arguments[next + 1]).getPosition();
        next += 2;
    }

    if (!arguments[next].containsOnly ("0123456789") || !arguments[next + 1].containsOnly ("0123456789"))
        return arguments;

    const auto target = origin + juce::Point<int> (arguments[next].getIntValue(), arguments[next + 1].getIntValue());

    if (pointerPosition() != target)
        return arguments;

    auto trimmed = arguments;
    trimmed.remove (1);
    return trimmed;
}

XdotoolResult runXdotoolAsGiven (const juce::StringArray& arguments)
{
    juce::StringArray command{findXdotool().getFullPathName()};
    command.addArray (arguments);

    XdotoolResult result;
    juce::ChildProcess process;

    if (!process.start (command))
        return result;

    result.finished = process.waitForProcessToFinish (20000);

    if (!result.finished)
    {
        process.kill();
        return result;
    }

    result.exitCode = (int)process.getExitCode();
    result.output = process.readAllProcessOutput();
    return result;
}
} // namespace

XdotoolResult runXdotool (const juce::StringArray& arguments)
{
    return runXdotoolAsGiven (withoutPointlessSync (arguments));
}

juce::String findAppWindow (AppProcess& app)
{
    juce::String window;

    // "--all" makes xdotool require both the name and the process; by default it takes
    // either, and would find a window of any process.
    pumpMessagesUntil (
        [&]
        {
            // The name is a pattern: anchored, so that the "Sonivault News" window is not taken
            // for the main window.
            const auto found = runXdotool ({"search", "--all", "--onlyvisible", "--pid",
                                            juce::String (app.getPid()), "--name", "^Sonivault$"});

            if (found.exitCode == 0)
                window = found.output.upToFirstOccurrenceOf ("\n", false, false).trim();

            return window.isNotEmpty() || !app.isRunning();
        },
        60000);

    if (window.isEmpty())
        keepFailureEvidence (app.isRunning() ? "main-window-never-showed" : "program-ended-before-its-window");

    return window;
}

juce::Rectangle<int> getWindowGeometry (const juce::String& window)
{
    const auto answer = runXdotool ({"getwindowgeometry", "--shell", window});

    if (!answer.finished || answer.exitCode != 0)
        return {};

    const auto values = readShellValues (answer.output);

    return {values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(),
            values["HEIGHT"].getIntValue()};
}

namespace
{
bool closeVisibleNewsWindow (AppProcess* app);

/** The program's main thread as /proc shows it: whether it runs or waits for a processor, and
    the processor time it has had, in clock ticks.
*/
struct MainThreadState
{
    bool known = false;
    bool runnable = false;
    long long ticks = 0;
};

MainThreadState readMainThreadState (pid_t pid)
{
    const auto stat = juce::File ("/proc/" + juce::String ((int)pid) + "/task/" + juce::String ((int)pid) + "/stat")
                          .loadFileAsString();
    juce::StringArray fields;
    fields.addTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
    fields.removeEmptyStrings();

    if (fields.size() < 13)
        return {};

    return {true, fields[0] == "R", fields[11].getLargeIntValue() + fields[12].getLargeIntValue()};
}

/** Waits until the program's main thread has been idle for a second: asleep at every look and
    given next to no processor time. Until then a click or key sent to it may still be on its way
    through a starved machine, and sending it again would act twice.
*/
void waitUntilTheProgramIsIdle (AppProcess& app, int limitMs = 60000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)limitMs;
    auto previous = readMainThreadState (app.getPid());
    int quietLooks = 0;

    while (quietLooks < 10 && app.isRunning() && juce::Time::getMillisecondCounter() < deadline)
    {
        pumpMessagesFor (100);
        const auto now = readMainThreadState (app.getPid());

        if (!now.known)
            return;

        quietLooks = (!now.runnable && now.ticks - previous.ticks <= 1) ? quietLooks + 1 : 0;
        previous = now;
    }
}
/** Waits, ten seconds at the most, until two pictures of the program's window half a second
    apart are alike.
*/
void waitUntilTheWindowIsStill (AppProcess& app)
{
    const auto area = getWindowGeometry (findAppWindow (app));
    juce::Image previous;

    pumpMessagesUntil (
        [&]
        {
            auto picture = captureScreenArea (area);
            const auto still = samePicture (picture, previous);
            previous = std::move (picture);

            if (!still)
                pumpMessagesFor (500);

            return still || !app.isRunning();
        },
        10000);
}
} // namespace

::testing::AssertionResult sendToAppWindow (AppProcess& app,
                                            std::initializer_list<juce::StringArray> commands)
{
    return sendToAppWindow (app, std::vector<juce::StringArray> (commands));
}

namespace
{
/** Readies the program's window for what is sent next: lets it settle for half a second, closes
    a news window that showed over it, and gives it the keyboard focus.
*/
::testing::AssertionResult prepareAppWindow (AppProcess& app)
{
    pumpMessagesFor (500);

    // The news window shows once its page has loaded, on a starved machine long after the test
    // has waited for it, and over the middle of the main window: it is closed, as a user would,
    // before anything is sent to the main window, whose clicks and keys it would take.
    closeVisibleNewsWindow (&app);

    const auto window = findAppWindow (app);

    if (window.isEmpty())
        return ::testing::AssertionFailure() << "no visible Sonivault window; "
                                             << keepFailureEvidence ("no-main-window");

    const auto focused = runXdotool ({"windowfocus", "--sync", window});

    if (!focused.finished || focused.exitCode != 0)
        return ::testing::AssertionFailure() << "xdotool windowfocus failed: " << focused.output << "; "
                                             << keepFailureEvidence ("windowfocus-failed");

    return ::testing::AssertionSuccess();
}

::testing::AssertionResult runCommands (const std::vector<juce::StringArray>& commands)
{
    for (auto& command : commands)
    {
        const auto sent = runXdotool (command);

        if (!sent.finished || sent.exitCode != 0)
            return ::testing::AssertionFailure()
                   << "xdotool " << command.joinIntoString (" ") << " failed: " << sent.output << "; "
                   << keepFailureEvidence ("xdotool-" + command.joinIntoString (" ") + "-failed");
    }

    return ::testing::AssertionSuccess();
}
} // namespace

::testing::AssertionResult sendToAppWindow (AppProcess& app, const std::vector<juce::StringArray>& commands)
{
    if (auto prepared = prepareAppWindow (app); !prepared)
        return prepared;

    return runCommands (commands);
}

namespace
{
/** The first visible window named "Sonivault News" (of the program, when it is given); empty
    when none shows.
*/
juce::String findVisibleNewsWindow (AppProcess* app)
{
    juce::StringArray arguments{"search", "--onlyvisible"};

    if (app != nullptr)
        arguments.addArray ({"--all", "--pid", juce::String (app->getPid())});

    arguments.addArray ({"--name", "^Sonivault News$"});
    const auto found = runXdotool (arguments);
    return found.exitCode == 0 ? juce::StringArray::fromLines (found.output.trim())[0].trim() : juce::String();
}

bool closeVisibleNewsWindow (AppProcess* app)
{
    // A loaded machine can take many seconds to load the page and draw the window: each click
    // waits until its button row stays as it is, and the clicks go on for a minute at the most.
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    for (int attempt = 0; attempt < 10 && juce::Time::getMillisecondCounter() < deadline; ++attempt)
    {
        const auto news = findVisibleNewsWindow (app);

        if (news.isEmpty())
            return true;

        const auto area = getWindowGeometry (news);
        const juce::Rectangle<int> buttonRow (area.getX(), area.getBottom() - 48, area.getWidth(), 48);
        juce::Image previous;

        for (int look = 0; look < 40; ++look)
        {
            const auto picture = captureScreenArea (buttonRow);

            if (showsDetail (picture) && samePicture (picture, previous))
                break;

            previous = picture;
            pumpMessagesFor (250);
        }

        runXdotool ({"mousemove", "--sync", "--window", news, juce::String (area.getWidth() - 45),
                     juce::String (area.getHeight() - 24), "click", "1"});
        pumpMessagesUntil ([&] { return findVisibleNewsWindow (app) != news; }, 6000);
    }

    return findVisibleNewsWindow (app).isEmpty();
}
} // namespace

void closeNewsWindow()
{
    closeVisibleNewsWindow (nullptr);
}

juce::String findProgramWindow (AppProcess& app, const juce::String& title, int limitMs)
{
    juce::String found;
    pumpMessagesUntil (
        [&]
        {
            const auto search = runXdotool (
                {"search", "--all", "--onlyvisible", "--pid", juce::String (app.getPid()), "--name", "^" + title + "$"});
            found = search.exitCode == 0 ? search.output.upToFirstOccurrenceOf ("\n", false, false).trim() : juce::String();
            return found.isNotEmpty() || !app.isRunning();
        },
        limitMs);

    // A short search asks whether a window is there; a long one waits for a window that should be.
    if (found.isEmpty() && limitMs > 5000)
        keepFailureEvidence ("window-" + title + "-never-showed");

    return found;
}

juce::String waitForMenuWindow (AppProcess& app, int limitMs)
{
    const auto menu = findProgramWindow (app, "menu", limitMs);

    // Both steps keep what the screen showed when they fail.
    if (menu.isEmpty() || !waitUntilAreaSettles (app, getWindowGeometry (menu), showsDetail, limitMs))
        return {};

    return menu;
}

bool closeNewsWindowOnceShown (AppProcess& app, int showLimitMs)
{
    pumpMessagesUntil ([&] { return findVisibleNewsWindow (&app).isNotEmpty() || !app.isRunning(); },
                       showLimitMs);
    return closeVisibleNewsWindow (&app);
}

namespace
{
/** The shift that brings a colour mask's lowest bit to bit 0, and the mask's largest value there. */
struct ScreenColourChannel
{
    explicit ScreenColourChannel (unsigned long mask)
    {
        if (mask == 0)
            return;

        while ((mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }

        maximum = mask;
    }

    juce::uint8 read (unsigned long pixel) const
    {
        return maximum == 0 ? 0 : (juce::uint8) (((pixel >> shift) & maximum) * 255 / maximum);
    }

    int shift = 0;
    unsigned long maximum = 0;
};
} // namespace

juce::Image captureScreen()
{
    return captureScreenArea ({0, 0, 1 << 16, 1 << 16});
}

juce::Image captureScreenArea (juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    const auto root = DefaultRootWindow (display);
    XWindowAttributes attributes{};
    juce::Image picture;

    if (XGetWindowAttributes (display, root, &attributes) != 0)
        area = area.getIntersection ({0, 0, attributes.width, attributes.height});

    if (!area.isEmpty())
    {
        auto* pixels = XGetImage (display, root, area.getX(), area.getY(), (unsigned)area.getWidth(),
                                  (unsigned)area.getHeight(), AllPlanes, ZPixmap);

        if (pixels != nullptr && attributes.visual != nullptr && attributes.visual->c_class == TrueColor)
        {
            const ScreenColourChannel red (pixels->red_mask), green (pixels->green_mask),
                blue (pixels->blue_mask);
            picture = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
            juce::Image::BitmapData bitmap (picture, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const auto pixel = XGetPixel (pixels, x, y);
                    bitmap.setPixelColour (
                        x, y, juce::Colour (red.read (pixel), green.read (pixel), blue.read (pixel)));
                }
        }

        if (pixels != nullptr)
            XDestroyImage (pixels);
    }

    XCloseDisplay (display);
    return picture;
}

namespace
{
/** The top-level windows of the display, one line each: id, whether it shows, its place, the
    process that made it and its name, then the window that holds the keyboard focus. Read with
    Xlib, as a failure may come from xdotool itself.
*/
juce::String describeWindows()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return "no display\n";

    juce::String text;
    const auto root = DefaultRootWindow (display);
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", True);
    const auto netNameAtom = XInternAtom (display, "_NET_WM_NAME", True);
    ::Window rootReturn = 0, parentReturn = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, root, &rootReturn, &parentReturn, &children, &count) != 0)
    {
        // Stacking order, bottom first: the last shown lies over the others.
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes{};

            if (XGetWindowAttributes (display, children[i], &attributes) == 0)
                continue;

            // JUCE gives its windows' names as UTF-8 text (which XFetchName, asking for Latin-1,
            // refuses); other programs may set _NET_WM_NAME.
            const auto readText = [&] (Atom property)
            {
                juce::String read;
                Atom type = 0;
                int format = 0;
                unsigned long items = 0, after = 0;
                unsigned char* value = nullptr;

                if (property != 0
                    && XGetWindowProperty (display, children[i], property, 0, 256, False, AnyPropertyType, &type,
                                           &format, &items, &after, &value) == Success
                    && value != nullptr)
                {
                    if (format == 8)
                        read = juce::String::fromUTF8 (reinterpret_cast<const char*> (value), (int)items);

                    XFree (value);
                }

                return read;
            };

            auto name = readText (netNameAtom);

            if (name.isEmpty())
                name = readText (XA_WM_NAME);

            long pid = 0;

            if (pidAtom != 0)
            {
                Atom type = 0;
                int format = 0;
                unsigned long items = 0, after = 0;
                unsigned char* value = nullptr;

                if (XGetWindowProperty (display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                        &items, &after, &value) == Success
                    && value != nullptr)
                {
                    if (items == 1 && format == 32)
                        pid = *reinterpret_cast<long*> (value);

                    XFree (value);
                }
            }

            text << juce::String ((juce::int64)children[i]) << (attributes.map_state == IsViewable ? " shown " : " hidden ")
                 << attributes.x << "," << attributes.y << " " << attributes.width << "x" << attributes.height
                 << " pid " << (juce::int64)pid << " \"" << name << "\"\n";
        }

        if (children != nullptr)
            XFree (children);
    }

    // A menu closes when its program loses the keyboard focus: the window holding it is named
    // (PointerRoot: whichever window lies under the pointer; None: no window).
    ::Window focus = 0;
    int revertTo = 0;
    XGetInputFocus (display, &focus, &revertTo);
    text << "focus " << (focus == PointerRoot ? juce::String ("PointerRoot")
                         : focus == None      ? juce::String ("None")
                                              : juce::String ((juce::int64)focus))
         << "\n";

    XCloseDisplay (display);
    return text;
}

/** The running test's full name, kept by the listener below as each test starts: GoogleTest's
    own record of it cannot be read while a failure is being reported (it holds its lock then).
*/
std::string& runningTestName()
{
    static std::string name = "no-test";
    return name;
}

juce::String fileNamePart (const juce::String& text)
{
    return juce::File::createLegalFileName (text.replaceCharacters (" /:=", "____")).substring (0, 80);
}
} // namespace

juce::String keepFailureEvidence (const juce::String& step)
{
    // Numbered within the test, so that the files sort in the order of its steps.
    static std::map<std::string, int> stepsKept;
    const juce::String testName (runningTestName());
    const auto number = ++stepsKept[testName.toStdString()];
    const auto stem = "failed-" + fileNamePart (testName) + "-" + juce::String (number).paddedLeft ('0', 2) + "-"
                      + fileNamePart (step);

    const auto folder = getTestOutputFolder();
    folder.createDirectory();
    const auto pictureFile = folder.getChildFile (stem + ".png");
    const auto windowsFile = folder.getChildFile (stem + ".windows.txt");
    const auto pictureKept = writeFastPng (captureScreen(), pictureFile);
    const auto windowsKept = windowsFile.replaceWithText (describeWindows());

    juce::String kept;
    kept << "the screen " << (pictureKept ? "is kept in " + pictureFile.getFullPathName() : "could not be read")
         << ", its windows " << (windowsKept ? "in " + windowsFile.getFullPathName() : "could not be listed");
    std::cout << "[ EVIDENCE ] " << step << ": " << kept << std::endl;
    return kept;
}

namespace
{
/** Keeps the screen at every failed check of a test of the running program, whichever check it
    is: what the display showed at that moment is what a red run needs to be read. Steps of the
    driver that failed have kept theirs already, and say so in their message.
*/
class FailurePictures : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart (const ::testing::TestInfo& test) override
    {
        runningTestName() = std::string (test.test_suite_name()) + "." + test.name();
    }

    void OnTestEnd (const ::testing::TestInfo&) override { runningTestName() = "no-test"; }

    void OnTestPartResult (const ::testing::TestPartResult& result) override
    {
        if (!result.failed() || juce::String (result.message()).contains ("the screen is kept in")
            || juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            return;

        const auto file = juce::File (result.file_name() != nullptr ? result.file_name() : "").getFileNameWithoutExtension();
        keepFailureEvidence ("check-at-" + file + "-" + juce::String (result.line_number()));
    }
};

/** Adds the listener once GoogleTest has set up its own printer, so that the evidence's line
    follows the failure it belongs to.
*/
class FailurePicturesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ::testing::UnitTest::GetInstance()->listeners().Append (new FailurePictures()); }
};

[[maybe_unused]] auto* const failurePicturesEnvironment =
    ::testing::AddGlobalTestEnvironment (new FailurePicturesEnvironment());

/** The step's name in an evidence file: what was sent. */
juce::String describeCommands (const std::vector<juce::StringArray>& commands)
{
    juce::StringArray sent;

    for (auto& command : commands)
        sent.add (command.joinIntoString (" "));

    return sent.joinIntoString ("; ");
}
} // namespace

juce::Rectangle<int> screenAreaOfWindow (const juce::String& window, juce::Rectangle<int> areaInWindow)
{
    const auto geometry = getWindowGeometry (window);
    return geometry.isEmpty() ? juce::Rectangle<int>() : areaInWindow + geometry.getPosition();
}

bool showsDetail (const juce::Image& picture)
{
    if (!picture.isValid())
        return false;

    std::map<juce::uint32, int> counts;

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            ++counts[picture.getPixelAt (x, y).getARGB()];

    int commonest = 0;

    for (const auto& entry : counts)
        commonest = juce::jmax (commonest, entry.second);

    return picture.getWidth() * picture.getHeight() - commonest >= 24;
}

bool samePicture (const juce::Image& a, const juce::Image& b)
{
    if (!a.isValid() || !b.isValid() || a.getBounds() != b.getBounds())
        return false;

    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (first.getPixelColour (x, y) != second.getPixelColour (x, y))
                return false;

    return true;
}

::testing::AssertionResult waitUntilAreaSettles (AppProcess& app, juce::Rectangle<int> area,
                                                 const std::function<bool (const juce::Image&)>& shows, int limitMs)
{
    const auto failure = [&] (const juce::String& what)
    {
        return ::testing::AssertionFailure()
               << "the area " << area.toString() << " " << what << "; "
               << keepFailureEvidence ("area-" + area.toString() + "-never-settled");
    };

    if (area.isEmpty())
        return failure ("is empty (its window was not found)");

    // A quarter of a second between the pictures: longer than the frames of an animation or the
    // slices in which a list is filled, so that a view still changing is caught changing.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)limitMs;
    juce::Image previous;

    while (app.isRunning())
    {
        const auto picture = captureScreenArea (area);
        const auto wanted = shows (picture);

        if (wanted && samePicture (picture, previous))
            return ::testing::AssertionSuccess();

        previous = wanted ? picture : juce::Image();

        if (juce::Time::getMillisecondCounter() > deadline)
            return failure (wanted ? "kept changing" : "never showed what was asked of it");

        pumpMessagesFor (250);
    }

    return failure ("was still being waited for when the program ended");
}

::testing::AssertionResult sendUntil (AppProcess& app, const AimedCommands& aim, const std::function<bool()>& effect,
                                      int attempts, int attemptLimitMs)
{
    juce::String lastSent;
    int sends = 0;

    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        // A click that did nothing may have met a news window that showed late over the main
        // window: preparing closes it, as a user would, before the next.
        if (auto prepared = prepareAppWindow (app); !prepared)
            return prepared;

        // Aimed at what the display shows now, not at what it showed before the last attempt,
        // and sent at once: nothing lies between the look and the click. An earlier send whose
        // effect comes late (a search answered slowly) can take its target away meanwhile (the
        // suggestion it chose is in the query now): the effect is looked for all along.
        std::optional<std::vector<juce::StringArray>> commands;
        bool metMeanwhile = false;
        pumpMessagesUntil (
            [&]
            {
                if (sends > 0 && (metMeanwhile = effect()))
                    return true;

                return (commands = aim()).has_value() || !app.isRunning();
            },
            attemptLimitMs);

        if (metMeanwhile)
            return ::testing::AssertionSuccess();

        if (!app.isRunning())
            return ::testing::AssertionFailure() << "the program ended before its target showed";

        if (!commands)
        {
            if (attempt + 1 < attempts)
                continue;

            return ::testing::AssertionFailure()
                   << (sends == 0 ? "the target never showed, looked for in "
                                  : lastSent + " had no effect, and then the target no longer showed, looked for in ")
                   << attempts << " turns; " << keepFailureEvidence ("target-never-showed");
        }

        lastSent = describeCommands (*commands);
        ++sends;

        if (auto sent = runCommands (*commands); !sent)
            return sent;

        bool met = false;

        if (pumpMessagesUntil ([&] { return (met = effect()) || !app.isRunning(); }, attemptLimitMs) && met)
            return ::testing::AssertionSuccess();

        // Sent again only once the program has had its turn and its window has stopped
        // changing: on a starved machine the first may still be on its way (a dock that opens on
        // a timer, a page drawn in slices), and a second would then act twice, closing what the
        // first opened.
        waitUntilTheProgramIsIdle (app);
        waitUntilTheWindowIsStill (app);

        if (app.isRunning() && effect())
            return ::testing::AssertionSuccess();

        if (!app.isRunning())
            return ::testing::AssertionFailure() << "the program ended after " << lastSent;
    }

    return ::testing::AssertionFailure() << lastSent << " had no effect, sent up to " << attempts << " times; "
                                         << keepFailureEvidence ("no-effect-" + lastSent);
}

::testing::AssertionResult sendUntil (AppProcess& app, std::initializer_list<juce::StringArray> commands,
                                      const std::function<bool()>& effect, int attempts, int attemptLimitMs)
{
    const std::vector<juce::StringArray> fixed (commands);
    return sendUntil (
        app, [&]() -> std::optional<std::vector<juce::StringArray>> { return fixed; }, effect, attempts,
        attemptLimitMs);
}

//==============================================================================
void SignedOutAppTest::SetUp()
{
    ASSERT_TRUE (findXdotool().existsAsFile())
        << "xdotool is not installed: this test drives the program's window with it "
           "(Debian package xdotool)";

    AppServiceTest::SetUp();

    if (HasFatalFailure())
        return;

    ASSERT_TRUE (startService());

    // Debug logging writes the start-up log; a user name without a stored password makes the
    // program ask for a login; the first-steps tutorial stays closed, so the news window shows.
    // The first-use hints count as seen: each is modal, and would take the clicks and keys these
    // runs send to the browser.
    ASSERT_TRUE (
        data.getChildFile ("app_options.xml")
            .replaceWithText (
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<state debug_logging=\"1\" server_selection=\"3\" username=\"alice\" key1=\"\""
                " show_first_steps=\"0\""
                " optionHasShownHelpDialogFavourites=\"1\" optionHasShownHelpDialogSuggestedTags=\"1\""
                " optionHasShownHelpDialogAudioFilters=\"1\" optionHasShowHelpDialogAutoKey=\"1\""
                " optionHasShownHelpDialogBuyingASound=\"1\" optionHasShownHelpDialogExportingASound=\"1\""
                " optionHasShownHelpDialogWhereIsMultitrack=\"1\"/>\n"));

    // The account record an earlier run cached, as the program writes it. The browser and the
    // user's own content wait for a record; with this one they need not wait for the first
    // download, and every session launches in one order.
    juce::XmlElement record ("user");
    record.createNewChildElement ("user_name")->addTextElement ("alice");
    record.createNewChildElement ("subscription_level")->addTextElement ("free");
    const auto cachedRecord = data.getChildFile ("alice/local/account_information.xml");
    ASSERT_TRUE (cachedRecord.getParentDirectory().createDirectory());
    ASSERT_TRUE (record.writeTo (cachedRecord));
}

void SignedOutAppTest::TearDown()
{
    // Nothing to show when the program never started.
    if (!HasFailure() || !(folder / "output.txt").existsAsFile())
        return;

    for (auto* name :
         {"output.txt", "data/StartupManager.log", "data/MainContentComponent.log", "data/network.log"})
    {
        const auto file = folder / name;
        std::cout << "----- " << file.getFullPathName() << " -----\n"
                  << (file.existsAsFile() ? file.loadFileAsString() : juce::String ("(missing)\n"))
                  << std::endl;
    }

    // The usage log's end: among its events, what asked the program to quit and why.
    const auto appLog = folder / "data/alice/local/app.log";

    if (appLog.existsAsFile())
    {
        juce::StringArray lines;
        lines.addLines (appLog.loadFileAsString());
        lines.removeRange (0, lines.size() - 40);
        std::cout << "----- " << appLog.getFullPathName() << " (its last lines) -----\n"
                  << lines.joinIntoString ("\n") << std::endl;
    }

    // A crash leaves its report (the signal and the stack) in the data folder, which goes with the
    // test's temporary folder.
    for (const auto& report :
         (folder / "data").findChildFiles (juce::File::findFiles, true, "unconfirmed_crash.dmp"))
        std::cout << "----- " << report.getFullPathName() << " -----\n" << report.loadFileAsString() << std::endl;
}

std::unique_ptr<AppProcess> SignedOutAppTest::start()
{
    return std::make_unique<AppProcess> (data, assets, juce::StringArray(), folder / "output.txt");
}

::testing::AssertionResult SignedOutAppTest::waitFor (AppProcess& app, const std::function<bool()>& condition)
{
    // The condition is asked once a turn and its last answer kept: asked again, a condition that
    // reads the screen can see a grid in the middle of laying out and answer otherwise (with the
    // figures it keeps for the test changed).
    bool met = false;
    pumpMessagesUntil ([&] { return (met = condition()) || !app.isRunning(); }, 60000);

    if (met)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure()
           << (app.isRunning() ? "not met within a minute; " : "not met when the program ended; ")
           << keepFailureEvidence ("wait");
}

::testing::AssertionResult SignedOutAppTest::signInUntilTheWelcomeWindows (AppProcess& app)
{
    if (auto shown = waitFor (app, [&] { return countLoginWindows() > 0; }); !shown)
        return ::testing::AssertionFailure() << "the login window never showed: " << shown.message();

    if (auto loggedIn = logIn (app); !loggedIn)
        return loggedIn;

    if (auto welcomed =
            waitFor (app, [&] { return countLines ("alice/local/app.log", "message=welcome windows") > 0; });
        !welcomed)
        return ::testing::AssertionFailure()
               << "the browser's start-up never got to its welcome windows: " << welcomed.message();

    if (auto opened = waitForTheStartupTarget (app); !opened)
        return ::testing::AssertionFailure()
               << "the browser's start-up never brought its first page to the front: " << opened.message();

    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SignedOutAppTest::waitForTheStartupTarget (AppProcess& app)
{
    return waitFor (app,
                    [&] { return countLines ("alice/local/app.log", "message=start-up target opened") > 0; });
}

::testing::AssertionResult SignedOutAppTest::serveTheDemoAccount (bool signIn)
{
    service.stop();

    if (auto started = startService ([] (auto& options) { options.demoAccounts = {"alice"}; }); !started)
        return started;

    return signIn ? storeLogin ("alice", password) : ::testing::AssertionSuccess();
}

::testing::AssertionResult SignedOutAppTest::logIn (AppProcess& app)
{
    // A window that shows its login a moment after the log says so, on a busy machine, loses the
    // keys sent to it: no sign-in reaches the service then, and the password is typed again over
    // whatever the field holds, until one reaches it.
    const auto tokenRequests = [this] { return countServiceRequests ("POST /oauth/token"); };
    const auto before = tokenRequests();

    if (auto sent = sendToAppWindow (app, {{"type", password}, {"key", "Tab"}, {"key", "Return"}}); !sent)
        return sent;

    for (int attempt = 0;; ++attempt)
    {
        if (pumpMessagesUntil ([&] { return tokenRequests() > before || !app.isRunning(); }, 20000) &&
            app.isRunning())
            break;

        if (!app.isRunning())
            return ::testing::AssertionFailure() << "the program ended at its login window; "
                                                 << keepFailureEvidence ("ended-at-login");

        if (attempt == 4)
            return ::testing::AssertionFailure() << "no sign-in reached the service, the password typed "
                                                 << attempt + 1 << " times; " << keepFailureEvidence ("sign-in");

        // Typed again as a user would, who clicks into the field first: the keys may have gone
        // to no field at all. The login panel lies at the middle of the window's content, below
        // its 26-pixel title bar and within its 1-pixel edge.
        const auto window = findAppWindow (app);
        const auto size = getWindowGeometry (window);
        const juce::Point<int> passwordField (1 + (size.getWidth() - 2 - 800) / 2 + 265,
                                              27 + (size.getHeight() - 28 - 400) / 2 + 245);

        if (auto again = sendToAppWindow (app, {{"mousemove", "--sync", "--window", window, juce::String (passwordField.x),
                                                 juce::String (passwordField.y), "click", "1"},
                                                {"key", "ctrl+a"},
                                                {"type", password},
                                                {"key", "Tab"},
                                                {"key", "Return"}});
            !again)
            return again;
    }

    return ::testing::AssertionSuccess();
}

int SignedOutAppTest::countLines (const juce::String& logName, const juce::String& text) const
{
    int count = 0;

    for (auto& line : readLines (data.getChildFile (logName)))
        if (line.contains (text))
            ++count;

    return count;
}

int SignedOutAppTest::countLinesOfLogAnywhere (const juce::String& fileName, const juce::String& text) const
{
    int count = 0;

    for (const auto& file : data.findChildFiles (juce::File::findFiles, true, fileName))
        for (const auto& line : readLines (file))
            count += line.contains (text) ? 1 : 0;

    return count;
}

int SignedOutAppTest::countServiceRequests (const std::string& start) const
{
    return serviceLog.count ([&start] (const std::string& line) { return line.rfind (start, 0) == 0; });
}
juce::Image keepScreenPicture (const juce::String& fileName)
{
    const auto picture = captureScreen();
    EXPECT_TRUE (showsSomething (picture)) << fileName << " is blank";
    writeTestPicture (picture, fileName);
    return picture;
}

bool showsSomething (const juce::Image& picture)
{
    if (!picture.isValid())
        return false;

    std::set<juce::uint32> colours;

    for (int y = 0; y < picture.getHeight() && colours.size() < 16; y += 7)
        for (int x = 0; x < picture.getWidth() && colours.size() < 16; x += 7)
            colours.insert (picture.getPixelAt (x, y).getARGB());

    return colours.size() >= 16;
}

std::optional<juce::Rectangle<int>> findAdvicePanel (const juce::Image& picture)
{
    const juce::Colour advicePanelFill (0xff3d454f);

    if (!picture.isValid())
        return std::nullopt;

    std::map<int, juce::Rectangle<int>> runsByLeft; // left edge -> the rows' union

    for (int y = 0; y < picture.getHeight(); ++y)
    {
        for (int x = 0; x < picture.getWidth();)
        {
            int run = 0;

            while (x + run < picture.getWidth() && picture.getPixelAt (x + run, y) == advicePanelFill)
                ++run;

            if (run >= advicePanelWidth * 4 / 5 && run <= advicePanelWidth)
            {
                auto& rows = runsByLeft[x];
                rows = rows.isEmpty() ? juce::Rectangle<int> (x, y, run, 1)
                                      : rows.getUnion (juce::Rectangle<int> (x, y, run, 1));
            }

            x += juce::jmax (1, run);
        }
    }

    for (const auto& [left, rows] : runsByLeft)
    {
        // The frame lies around the fill.
        const auto panel = rows.expanded (1);
        const auto expectedHeight = panel.getWidth() * advicePanelHeight / advicePanelWidth;

        if (std::abs (panel.getHeight() - expectedHeight) <= expectedHeight / 10)
            return panel;
    }

    return std::nullopt;
}

juce::Point<int> advicePanelPoint (juce::Rectangle<int> panel, juce::Point<float> atFullScale)
{
    const auto scale = (float)panel.getWidth() / (float)advicePanelWidth;
    return panel.getPosition() + (atFullScale * scale).roundToInt();
}

AimedCommands clickOnTheAdvicePanel (juce::Point<float> atFullScale)
{
    auto previous = std::make_shared<std::optional<juce::Rectangle<int>>>();

    return [atFullScale, previous]() -> std::optional<std::vector<juce::StringArray>>
    {
        const auto panel = findAdvicePanel (captureScreen());
        const auto settled = panel && *previous == panel;
        *previous = panel;

        if (!settled)
            return std::nullopt;

        const auto point = advicePanelPoint (*panel, atFullScale);
        return std::vector<juce::StringArray>{
            {"mousemove", "--sync", juce::String (point.x), juce::String (point.y), "click", "1"}};
    };
}

} // namespace svtest
