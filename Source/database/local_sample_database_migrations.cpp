#include "local_sample_database_migrations.h"

namespace
{
class UnavailableUpgradeStep : public SqlMigration
{
public:
    UnavailableUpgradeStep (int from, int to) : SqlMigration (from, to) {}

    juce::Result migrate (SqliteDB&, std::function<void (const juce::String&)> progress) override
    {
        const auto text =
            "a library of version " + juce::String (fromVersion) + " cannot be upgraded by this build";
        progress (text);
        return juce::Result::fail (text);
    }
};
} // namespace

std::vector<std::unique_ptr<SqlMigration>> createLocalLibraryMigrations (LocalSampleDatabase&)
{
    std::vector<std::unique_ptr<SqlMigration>> steps;

    for (int from = 1; from < 5; ++from)
        steps.push_back (std::make_unique<UnavailableUpgradeStep> (from, from + 1));

    return steps;
}

void removeOldSafetyBackups (LocalSampleDatabase&) {}
