#include <engine/instrument.h>
#include <engine/oe_pub.h>
#include <scripting/script_host.h>

#include <crypto++/aes.h>
#include <crypto++/modes.h>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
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
        {script, "--edition"},
        {script, "--edition", "Ravu"},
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

//==================================================================================================
namespace
{
void putWord (std::string& bytes, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char> (value >> (8 * i));
}

/** A content's logical bytes: magic, index, two state texts and an empty sample index. */
std::string contentBytes (const std::string& uuid)
{
    const std::string kit = "{ 'Module':'Instrument', 'Name':'Kit' }";
    const std::string pad = "{ 'Module':'Instrument', 'Name':'Pad' }";
    const std::string index =
        R"({"version":{"major":1,"minor":2,"patch":0},"uuid":")" + uuid +
        R"(","instruments":[{"name":"Kit","at_byte":0,"size_bytes":)" + std::to_string (kit.size()) +
        R"(},{"name":"Pad","at_byte":)" + std::to_string (kit.size()) + R"(,"size_bytes":)" +
        std::to_string (pad.size()) +
        R"(}],"sample_starts_msec":250,"sample_index":{"at_byte":0,"size_bytes":0}}   )";
    std::string bytes (8, '\0');
    putWord (bytes, 0, 0x62B14567u);
    putWord (bytes, 4, static_cast<uint32_t> (index.size()));
    return bytes + index + kit + pad;
}

/** Counter-mode ciphertext with its counter block after it, as part 1 is stored. */
std::string encipher (const std::string& plain, const uint8_t (&key)[16])
{
    uint8_t iv[16];
    for (int i = 0; i < 16; ++i)
        iv[i] = static_cast<uint8_t> (i * 13 + 5);
    CryptoPP::CTR_Mode<CryptoPP::AES>::Encryption encryption;
    encryption.SetKeyWithIV (key, 16, iv, 16);
    std::string out (plain.size(), '\0');
    encryption.ProcessData (reinterpret_cast<uint8_t*> (out.data()),
                            reinterpret_cast<const uint8_t*> (plain.data()), plain.size());
    return out + std::string (reinterpret_cast<const char*> (iv), 16);
}

/** Sets SONIVAULT_CONTENT_KEY for the scope (unset with null), for the tool the test starts. */
struct ContentKeyVariable
{
    explicit ContentKeyVariable (const char* value)
    {
        if (value != nullptr)
            setenv ("SONIVAULT_CONTENT_KEY", value, 1);
        else
            unsetenv ("SONIVAULT_CONTENT_KEY");
    }

    ~ContentKeyVariable() { unsetenv ("SONIVAULT_CONTENT_KEY"); }
};
} // namespace

TEST_F (ScriptTool, BlobOpensAContentAndLoadsItsInstruments)
{
    const std::string uuid = "12345678-9abc-def0-1234-56789abcdef0";
    const uint8_t key[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe, 1, 2, 3, 4, 5, 6, 7, 8};
    const char* keyText = "1032547698badcfe0102030405060708";
    const char* wrongKeyText = "1032547698badcfe0102030405060709";

    const auto plainFolder = folder / "plain_part1.blob"; // a folder name with the ending too
    std::filesystem::create_directories (plainFolder);
    const auto plain = (plainFolder / "Sonivault Ravu_part1.blob").string();
    std::ofstream (plain, std::ios::binary) << contentBytes (uuid);
    std::filesystem::create_directories (folder / "plain_part2.blob");
    std::ofstream ((folder / "plain_part2.blob" / "Sonivault Ravu_part2.blob").string(), std::ios::binary)
        << "tail";

    const auto enciphered = (folder / "Sonivault Dadi_part1.blob").string();
    std::ofstream (enciphered, std::ios::binary) << encipher (contentBytes (uuid), key);
    std::ofstream ((folder / "Sonivault Dadi_part2.blob").string(), std::ios::binary) << "tail";

    const std::string failure = "File not found or decryption failed: ";
    const std::string advice =
        ". Please make sure the file exsists and the encryption keys in the plugin and blob file match.";
    auto script = [&] (const std::string& path, bool opens)
    {
        std::string js = "const path = " + std::string ("'") + path + "';\n";
        if (opens)
            js += "const blob = new Blob(path);\n"
                  "if (blob.uuid !== '" +
                  uuid +
                  "') { console.error('uuid', blob.uuid); process.exit(3); }\n"
                  "if (JSON.stringify(blob.instrumentNames) !== '[\"Kit\",\"Pad\"]') { "
                  "console.error(blob.instrumentNames); process.exit(4); }\n"
                  "if (blob.loadInstrument('Pad') !== true) process.exit(5);\n"
                  "if (blob.loadingProgress !== 100) { console.error(blob.loadingProgress); process.exit(11); }\n"
                  "if (blob.loadInstrument('Kit') !== true) process.exit(6);\n"
                  "if (blob.loadInstrument('Missing') !== false) process.exit(7);\n"
                  "if (blob.loadInstrument(\"{ 'Module':'Instrument' }\") !== false) process.exit(8);\n";
        else
            js += "try { new Blob(path); process.exit(9); } catch (e) {\n"
                  "  if (e.message !== '" +
                  failure + "' + path + '" + advice +
                  "') { console.error(e.message); process.exit(10); }\n"
                  "}\n";
        return write ("blob.js", js);
    };

    {
        ContentKeyVariable none (nullptr);
        EXPECT_EQ (run ({script (plain, true)}).status, 0) << "a plain part 1 needs no key";
        EXPECT_EQ (run ({script (enciphered, false)}).status, 0) << "no key for an enciphered part 1";
        EXPECT_EQ (run ({script ((folder / "Missing_part1.blob").string(), false)}).status, 0);
        EXPECT_EQ (run ({script ((folder / "Sonivault Dadi_PART1.blob").string(), false)}).status, 0);
    }

    {
        ContentKeyVariable right (keyText);
        const auto opened = run ({script (enciphered, true)});
        EXPECT_EQ (opened.status, 0) << opened.errors;
        EXPECT_EQ (opened.errors.find (keyText), std::string::npos) << "the key is never printed";
    }

    {
        ContentKeyVariable wrong (wrongKeyText);
        EXPECT_EQ (run ({script (enciphered, false)}).status, 0);
    }

    // The key file beside the content, as an installation keeps it.
    ContentKeyVariable none (nullptr);
    std::ofstream ((folder / "Sonivault Dadi.key").string()) << keyText << "\n";
    const auto fromFile = run ({script (enciphered, true)});
    EXPECT_EQ (fromFile.status, 0) << fromFile.errors;
}

TEST_F (ScriptTool, BlobLoadsIntoTheEngineItsHostNamesAndRefusesASecondContentThere)
{
    const auto plain = (folder / "Sonivault Ravu_part1.blob").string();
    std::ofstream (plain, std::ios::binary) << contentBytes ("12345678-9abc-def0-1234-56789abcdef0");
    std::ofstream ((folder / "Sonivault Ravu_part2.blob").string(), std::ios::binary) << "tail";
    ContentKeyVariable none (nullptr);

    OndrelEngine::OEPub engine;
    OndrelEngine::NodeContainer::Options options;
    options.keepAlive = false;
    options.targetEngine = &engine;
    options.mainSource = "const path = '" + plain + "';\n"
                         "const blob = new Blob(path);\n"
                         "if (blob.loadInstrument('Pad') !== true) process.exit(3);\n"
                         "try { new Blob(path); process.exit(4); } catch (e) {}\n"
                         "if (blob.instrumentNames.length !== 2) process.exit(5);\n";

    {
        OndrelEngine::NodeContainer host (options);
        ASSERT_TRUE (host.waitUntilStopped (std::chrono::seconds (60)));
        EXPECT_EQ (host.getExitCode(), 0);
    }

    // The host's engine holds the content and the instrument after the environment has gone.
    auto* instrument = engine.getInstrument();
    ASSERT_NE (instrument, nullptr);
    const char* name = instrument->getText (OndrelEngine::Instrument::rowName);
    EXPECT_STREQ (name != nullptr ? name : "", "Pad");
}
