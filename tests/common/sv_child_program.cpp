#include "sv_child_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace svtest
{

pid_t spawnProgram (const juce::String& program, const juce::StringArray& args, const juce::File& outputFile,
                    const juce::File& errorFile, const std::map<std::string, std::string>& environment,
                    int* input)
{
    // A socket pair rather than a pipe: a write to a program that has ended can then fail with
    // an error instead of a SIGPIPE that would end the whole test program.
    int channelEnds[2] = {-1, -1};

    if (input != nullptr)
    {
        *input = -1;

        // Close-on-exec on both ends: the child gets its end as its standard input only, and no
        // other child started meanwhile keeps the test's end (and so the input) open.
        if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channelEnds) != 0)
            return 0;
    }

    std::vector<std::string> texts{program.toStdString()};

    for (auto& arg : args)
        texts.push_back (arg.toStdString());

    std::vector<char*> argv;

    for (auto& text : texts)
        argv.push_back (text.data());

    argv.push_back (nullptr);

    std::vector<std::string> variables;

    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string variable (*entry);

        if (environment.count (variable.substr (0, variable.find ('='))) == 0)
            variables.push_back (variable);
    }

    for (auto& [name, value] : environment)
        variables.push_back (name + "=" + value);

    std::vector<char*> envp;

    for (auto& variable : variables)
        envp.push_back (variable.data());

    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, outputFile.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errorFile.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);

    if (input != nullptr)
        posix_spawn_file_actions_adddup2 (&actions, channelEnds[1], 0); // the copy keeps no close-on-exec

    pid_t pid = 0;

    if (::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = 0;

    posix_spawn_file_actions_destroy (&actions);

    if (input != nullptr)
    {
        ::close (channelEnds[1]);

        if (pid != 0)
            *input = channelEnds[0];
        else
            ::close (channelEnds[0]);
    }

    return pid;
}

bool writeToProgram (int input, const juce::String& text)
{
    const auto* data = text.toRawUTF8();
    auto remaining = text.getNumBytesAsUTF8();

    while (remaining > 0)
    {
        const auto written = ::send (input, data, remaining, MSG_NOSIGNAL);

        if (written <= 0)
            return false;

        data += written;
        remaining -= (size_t)written;
    }

    return true;
}

juce::String virtualDisplayRunner()
{
    return SV_XVFB_RUN;
}

bool canStartVirtualDisplay()
{
    return juce::File ("/usr/bin/Xvfb").existsAsFile() && juce::File ("/usr/bin/xauth").existsAsFile();
}

std::vector<int> sharedMemoryMadeBy (pid_t process)
{
    // One line per segment after a header: key shmid perms size cpid lpid nattch uid gid cuid ...
    // (a file of no size, which JUCE's streams would read as empty), the mode in octal. A segment
    // marked for removal has the mode bit SHM_DEST.
    std::vector<int> made;
    std::ifstream table ("/proc/sysvipc/shm");
    std::string line;
    std::getline (table, line);

    while (std::getline (table, line))
    {
        std::istringstream fields (line);
        long long key = 0, shmid = 0, perms = 0, size = 0, creator = 0, lastUser = 0, attached = 0, uid = 0,
                  gid = 0, creatorUid = 0;

        if ((fields >> key >> shmid >> std::oct >> perms >> std::dec >> size >> creator >> lastUser >> attached >> uid >> gid >> creatorUid)
            && creator == process && creatorUid == (long long)::getuid() && (perms & SHM_DEST) == 0)
            made.push_back ((int)shmid);
    }

    return made;
}

void releaseSharedMemoryOf (pid_t endedProcess)
{
    for (const auto id : sharedMemoryMadeBy (endedProcess))
        ::shmctl (id, IPC_RMID, nullptr);
}

} // namespace svtest
