#include <testmode/sv_startup_proof.h>

#include <gtest/gtest.h>

namespace
{
/** A browser that paints when the test says so. */
class ScriptedStartupHost : public StartupProof::Host
{
public:
    double getBrowserFirstPaintTime() override { return paintTime; }

    double paintTime = 0.0;
};

/** A proof on a clock the test steps, with what it printed and how it ended. */
class StartupProofTest : public ::testing::Test
{
protected:
    static constexpr double processStart = 1000.0;

    StartupProofTest()
    {
        StartupProof::Outlet outlet;
        outlet.print = [this] (const juce::String& line) { lines.add (line); };
        outlet.finish = [this] (int code) { exitCodes.push_back (code); };
        proof = std::make_unique<StartupProof> (host, processStart, outlet, [this] { return now; });
    }

    void pollAt (double time)
    {
        now = time;
        proof->poll();
    }

    ScriptedStartupHost host;
    double now = processStart;
    juce::StringArray lines;
    std::vector<int> exitCodes;
    std::unique_ptr<StartupProof> proof;
};

TEST_F (StartupProofTest, ReportsThePaintsTimeFromTheProcessStartOnce)
{
    pollAt (processStart + 500.0);
    EXPECT_TRUE (lines.isEmpty()) << "no browser has painted yet";
    EXPECT_FALSE (proof->isFinished());

    // The poll comes later than the paint: the paint's own time counts.
    host.paintTime = processStart + 2345.4;
    pollAt (processStart + 2600.0);
    pollAt (processStart + 2700.0);

    EXPECT_EQ (lines, juce::StringArray ("startup proof: browser up after 2345 ms"));
    EXPECT_EQ (exitCodes, std::vector<int> ({0}));
    EXPECT_EQ (proof->getExitCode(), 0);
}

TEST_F (StartupProofTest, ABrowserThatNeverPaintsEndsTheRunWithOne)
{
    pollAt (processStart + StartupProof::startLimitMs);
    EXPECT_FALSE (proof->isFinished()) << "the limit itself is still within it";

    pollAt (processStart + StartupProof::startLimitMs + 1.0);
    host.paintTime = now; // too late: the run is over
    pollAt (now + 1.0);

    EXPECT_EQ (lines, juce::StringArray ("startup proof failed: the browser never came up"));
    EXPECT_EQ (exitCodes, std::vector<int> ({1}));
}
} // namespace
