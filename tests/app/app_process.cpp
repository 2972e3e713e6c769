#include "app_process.h"

#include <common/sv_child_program.h>

#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace svtest
{
AppProcess::AppProcess (const juce::File& dataFolder, const juce::File& assetsFolder,
                        const juce::StringArray& arguments, const juce::File& outputFile)
    : output (outputFile)
{
    std::vector<std::string> environment;

    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        const juce::String text (*entry);

        if (!text.startsWith ("SONIVAULT_DATA_DIR=") && !text.startsWith ("SONIVAULT_ASSETS_DIR=") &&
            !text.startsWith ("SONIVAULT_LOOPBACK_API_PORTS="))
            environment.push_back (*entry);
    }

    environment.push_back ("SONIVAULT_DATA_DIR=" + dataFolder.getFullPathName().toStdString());
    environment.push_back ("SONIVAULT_ASSETS_DIR=" + assetsFolder.getFullPathName().toStdString());

    // Each program's local API listens on two free ports of its own, not on the fixed ones that
    // programs run side by side (and one the developer may have open) would share. They stay
    // reserved while the program runs, so that no other run's connection takes them first.
    environment.push_back ("SONIVAULT_LOOPBACK_API_PORTS=" + reservedPorts.toText().toStdString());
    localApiPorts = reservedPorts.getPorts();

    std::vector<std::string> args{SONIVAULT_APP_PATH};

    for (auto& argument : arguments)
        args.push_back (argument.toStdString());

    auto toPointers = [] (std::vector<std::string>& strings)
    {
        std::vector<char*> pointers;

        for (auto& s : strings)
            pointers.push_back (s.data());

        pointers.push_back (nullptr);
        return pointers;
    };

    auto argv = toPointers (args);
    auto envp = toPointers (environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, output.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);

    if (posix_spawn (&pid, SONIVAULT_APP_PATH, &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;

    posix_spawn_file_actions_destroy (&actions);
}

AppProcess::~AppProcess()
{
    if (isRunning())
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
        releaseSharedMemoryOf (pid);
    }
}

bool AppProcess::isRunning()
{
    if (pid <= 0 || exited)
        return false;

    int status = 0;
    const auto waited = ::waitpid (pid, &status, WNOHANG);

    if (waited == 0)
        return true;

    // Not ours to wait for any more (-1) counts as ended too: its number may belong to another
    // process by now, which a signal meant for the program must not reach.
    exited = true;

    if (waited == pid)
    {
        exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);

        // A program that did not quit in order (killed, crashed) left its window images behind.
        if (!WIFEXITED (status))
            releaseSharedMemoryOf (pid);
    }

    return false;
}

bool AppProcess::waitForExit (int limitMs)
{
    if (pumpMessagesUntil ([this] { return !isRunning(); }, limitMs))
        return true;

    printThreadsToOutput();
    return false;
}

void AppProcess::printThreadsToOutput()
{
    // A program that hangs on its way out leaves no trace in its logs: where every thread
    // stands is what tells the lock or the wait it is stuck on.
    if (!isRunning() || !juce::File ("/usr/bin/gdb").existsAsFile())
        return;

    const auto command = "timeout 60 /usr/bin/gdb -p " + juce::String (pid) +
                         " -batch -ex \"thread apply all bt\" >> " + output.getFullPathName().quoted() +
                         " 2>&1";
    output.appendText ("\n----- the threads of the program that did not end -----\n");

    if (std::system (command.toRawUTF8()) != 0)
        output.appendText ("(could not read them)\n");
}

void AppProcess::terminate()
{
    if (isRunning())
        ::kill (pid, SIGTERM);
}
} // namespace svtest
