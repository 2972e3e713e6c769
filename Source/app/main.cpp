// The Sonivault program: JUCE's application entry, preceded by the two things that must happen
// before an application object exists (and, first of all, the hand-over of the web browser's
// child process to JUCE).

#include "sv_application.h"

#include <instance/sv_single_instance.h>
#include <process/sv_parent_process.h>
#include <x11/sv_bare_x_server.h>
#include <zel/zel_data_folders.h>

#include <csignal>
#include <cstdlib>

static juce::JUCEApplicationBase* createSonivaultApplication()
{
    return new SonivaultAppApplication(); // JUCE takes ownership and deletes it after shutdown()
}

/** The command line as JUCE hands it to the application: the arguments without the program,
    those with spaces quoted unless they already are.
*/
static juce::String getCommandLineParameters (int argc, char* argv[])
{
    juce::StringArray parameters;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (juce::CharPointer_UTF8 (argv[i]));
        parameters.add (argument.containsChar (' ') && !argument.isQuotedString() ? argument.quoted()
                                                                                  : argument);
    }

    return parameters.joinIntoString (" ");
}

int main (int argc, char* argv[])
{
    // The embedded web browser runs WebKit in a copy of this program started with this flag:
    // JUCE runs that child itself. It is no second instance, and must not be handed over to the
    // running one or make windows of its own. It ends with the program that started it, also
    // when that one is killed or crashes; JUCE hands it the command pipe it reads as argv[2].
    if (argc >= 2 && juce::String (argv[1]) == "--juce-gtkwebkitfork-child")
    {
        // A child that has not quit soon enough after being asked is sent SIGTERM, and JUCE
        // then waits until it has *exited*: one ended by the signal itself never counts as
        // that, and the program would wait for ever (spinning) while it closes the page. So
        // the signal ends the child with a normal exit.
        std::signal (SIGTERM, [] (int) { std::_Exit (0); });

        const juce::String pipeArgument (argc >= 3 ? argv[2] : "");
        const auto pipeFromParent = pipeArgument.isNotEmpty() && pipeArgument.containsOnly ("0123456789")
                                        ? pipeArgument.getIntValue()
                                        : -1;

        if (!sv::endWithParentProcess (pipeFromParent))
            return 0;

        return juce::JUCEApplicationBase::main (argc, (const char**)argv);
    }

    // A write to a pipe or socket whose reader has gone (the web view's child process, a client
    // of the local API that hung up) must fail that write, not end the program.
    std::signal (SIGPIPE, SIG_IGN);

    // Without a window manager (a bare Xvfb), JUCE's first window would end the process.
    sv::prepareBareXServer();

    const juce::ScopedJuceInitialiser_GUI runtime;
    const auto dataFolder = zel::getUserAppDataFolder();

    // One instance per data folder. A later start hands its command line to the running one
    // and ends before making an application object, so it never writes to the running
    // instance's log or options. A hand-over that fails ends with 1, so the caller can tell.
    const sv::SingleInstance instance (dataFolder,
                                       [] (const juce::String& commandLine)
                                       {
                                           if (auto* app = juce::JUCEApplicationBase::getInstance())
                                               app->anotherInstanceStarted (commandLine);
                                       });

    if (!instance.isPrimary())
        return sv::SingleInstance::sendToPrimary (dataFolder, getCommandLineParameters (argc, argv)) ? 0 : 1;

    juce::JUCEApplicationBase::createInstance = &createSonivaultApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**)argv);
}
