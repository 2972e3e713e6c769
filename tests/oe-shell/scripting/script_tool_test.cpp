#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace
{
struct ToolRun
{
    int status = -1;
    std::string errors;
};

class ScriptTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifndef OE_SCRIPT_TOOL
        GTEST_SKIP() << "sonivault-script is not built here";
#endif
        char pattern[] = "/tmp/sv-script-tool-XXXXXX";
        ASSERT_NE (mkdtemp (pattern), nullptr);
        folder = pattern;
    }

    void TearDown() override
    {
        if (!folder.empty())
            std::filesystem::remove_all (folder);
    }

    std::string write (const std::string& name, const std::string& text)
    {
        const auto path = (folder / name).string();
        std::ofstream (path) << text;
        return path;
    }

    ToolRun run (std::vector<std::string> args)
    {
        ToolRun result;
#ifdef OE_SCRIPT_TOOL
        const auto errorsPath = (folder / "stderr.txt").string();
        args.insert (args.begin(), OE_SCRIPT_TOOL);
        std::vector<char*> argv;

        for (auto& a : args)
            argv.push_back (a.data());

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 2, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                          0600);
        pid_t pid = 0;

        if (posix_spawn (&pid, OE_SCRIPT_TOOL, &actions, nullptr, argv.data(), environ) == 0)
        {
            int status = 0;
            waitpid (pid, &status, 0);
            result.status = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        }

        posix_spawn_file_actions_destroy (&actions);
        std::stringstream errors;
        errors << std::ifstream (errorsPath).rdbuf();
        result.errors = errors.str();
#endif
        return result;
    }

    std::filesystem::path folder;
};
} // namespace

TEST_F (ScriptTool, ExitsWithTheScriptsCode)
{
    struct Case
    {
        const char* script;
        int status;
        const char* described; // in what the tool writes to stderr ("" for nothing asked)
    };

    const Case cases[] = {
        {"process.exit(3)", 3, ""},
        {"setTimeout(() => { process.exitCode = 6; }, 5)", 6, ""},
        {"const f = () => { throw new Error('bad things'); };\nf();", 1, "Error: bad things"},
        {"setTimeout(() => { throw new TypeError('later'); }, 0)", 1, "TypeError: later"},
        {"typeof OndrelEngine.registerUncaughtUIExceptionCallback === 'function' || process.exit(9)", 0, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        const auto result = run ({write ("tool.js", c.script)});
        EXPECT_EQ (result.status, c.status);
        EXPECT_NE (result.errors.find (c.described), std::string::npos) << result.errors;
    }

    const auto uncaught = run ({write ("named.js", "\n\nnull.x")});
    EXPECT_NE (uncaught.errors.find ("named.js:3"), std::string::npos) << uncaught.errors;
}

TEST_F (ScriptTool, StopsAScriptThatOutrunsItsTimeout)
{
    const auto result = run ({write ("loop.js", "for (;;) {}"), "--timeout", "0.2"});
    EXPECT_EQ (result.status, 124);
    EXPECT_NE (result.errors.find ("still ran after 0.2 s"), std::string::npos) << result.errors;

    EXPECT_EQ (run ({write ("quick.js", "process.exit(4)"), "--timeout", "600"}).status, 4);
}

TEST_F (ScriptTool, RefusesWrongCommandLines)
{
    const auto script = write ("ok.js", "0");
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {script, "--timeout"},
        {script, "--timeout", "soon"},
        {script, "--timeout", "-1"},
        {script, "--verbose"},
        {script, script},
        {(folder / "missing.js").string()},
    };

    for (const auto& args : wrong)
    {
        SCOPED_TRACE (args.empty() ? "(none)" : args.back());
        EXPECT_EQ (run (args).status, 2);
    }
}
