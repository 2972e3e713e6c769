#include "sv_child_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace svtest
{

pid_t spawnProgram (const juce::String& program, const juce::StringArray& args, const juce::File& outputFile,
                    const juce::File& errorFile, const std::map<std::string, std::string>& environment)
{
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

    pid_t pid = 0;

    if (::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = 0;

    posix_spawn_file_actions_destroy (&actions);
    return pid;
}

} // namespace svtest
