/*
 * Registers a global test environment during static initialisation, before any test runs;
 * GoogleTest owns it.
 */
#include <api/no_web_service_environment.h>

namespace
{
const auto* const environment =
    ::testing::AddGlobalTestEnvironment (new svapitest::NoWebServiceEnvironment());
}
