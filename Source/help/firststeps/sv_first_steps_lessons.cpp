#include "sv_first_steps.h"

#include <audition/sv_remote_player_interfaces.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

namespace
{
/** The built-in article on setting the application up in a DAW. */
constexpr const char* builtInDawSetupArticle =
    "https://support.quillhaven.invalid/support/solutions/articles/48000959840-setting-up-sonivault-in-your-daw";

/** The command "Add samples..." of the browser. */
constexpr int addSamplesCommand = 5203;

/** The number plain and link bullets carry; nothing reads it. */
constexpr int unusedCommand = 100;

TutorialStep makePlainStep (const juce::String& text, std::vector<TutorialBulletpoint> points = {})
{
    return TutorialStep (TutorialPage (text, std::move (points)));
}

bool isDawPluginConnected (TutorialView& view)
{
    auto* browser = view.getBrowser();
    auto* player = browser != nullptr ? browser->getRemotePreviewPlayer() : nullptr;
    return player != nullptr && player->isConnected();
}

TutorialStep makeConnectStep()
{
    auto step = makePlainStep ("Now, open your DAW.\n\nThen load the Sonivault plugin onto an instrument channel.",
                               {TutorialBulletpoint ("See a tutorial for your DAW", 43, TutorialBulletpoint::linkKind,
                                                     getDawSetupArticleAddress(), unusedCommand, {})});

    step.isComplete = [] (const SystemContext&, TutorialView& view) { return isDawPluginConnected (view); };

    // The first connection moves on to the confirming page by itself; coming back later, the
    // step waits for the next button.
    step.onCompleted = [] (const SystemContext&, TutorialView& view)
    {
        const auto before = view.getConnectCount();
        view.setConnectCount (before + 1);

        if (before == 0)
            view.showNextStep();
    };

    step.showNext = [] (const SystemContext&, TutorialView& view) { return view.getConnectCount() > 0; };
    step.completedText = "CONNECTED";
    step.skipText = "CONNECT LATER";
    step.highlights = {{"status_bar_connect_button", 0}};
    return step;
}

TutorialStep makeAddFolderStep()
{
    auto step = makePlainStep ("Sonivault will analyse and tag your existing sample library using AI, making it easy "
                               "for you to search",
                               {TutorialBulletpoint ("Add your first folder by clicking the Add Samples button", 115,
                                                     TutorialBulletpoint::actionKind, {}, addSamplesCommand,
                                                     "ADD SAMPLES")});

    step.isComplete = [] (const SystemContext&, TutorialView& view)
    { return view.getPageContent().isActionCompleted(); };
    step.onEvent = [] (const SystemContext&, TutorialView& view) { view.getPageContent().setActionCompleted (true); };
    step.setEventName ("event_added_folder");
    step.completedText = "SAMPLES LOADED";
    return step;
}
} // namespace

//==============================================================================
juce::String getDawSetupArticleAddress()
{
    if (auto* options = zel::getAppOptions())
    {
        const auto address = options->getValue (SettingsKeys::support_daw_setup_url).toString().trim();

        if (address.isNotEmpty())
            return address;
    }

    return builtInDawSetupArticle;
}

std::vector<TutorialLesson> createFirstStepsLessons()
{
    std::vector<TutorialLesson> lessons;

    lessons.push_back (TutorialLesson (
        "Welcome",
        {makePlainStep ("The following steps will help you get the most out of Sonivault."),
         makePlainStep ("First, let's connect Sonivault to your DAW.\n\nSonivault will then preview sounds in time "
                        "with your project.")}));

    lessons.push_back (TutorialLesson (
        "Syncing Sonivault with your DAW",
        {makeConnectStep(),
         makePlainStep ("Great, we are now connected. Sonivault will now play sounds in time with your music "
                        "through the instrument channel on your DAW.")}));

    lessons.push_back (TutorialLesson (
        "Add your existing samples",
        {makeAddFolderStep(),
         makePlainStep ("The folder has been added to Sonivault!",
                        {TutorialBulletpoint ("Sonivault will automatically keep up to date with changes to these "
                                              "folders.",
                                              61, TutorialBulletpoint::plainTextKind, {}, unusedCommand, {}),
                         TutorialBulletpoint ("You can add more folders later from the library tab.", 43,
                                              TutorialBulletpoint::plainTextKind, {}, unusedCommand, {})})}));

    lessons.push_back (TutorialLesson (
        "Time to explore",
        {makePlainStep ("Now you can search sonivault.  Try clicking on an instrument on the search home page")}));

    return lessons;
}
