// A stand-in for an instrument plug-in: a loadable object with its own copy of the script host,
// as each of the two plug-ins has.
#include <scripting/script_host.h>

extern "C" __attribute__ ((visibility ("default"))) int svTestRunScript (const char* source)
{
    OndrelEngine::NodeContainer::Options options;
    options.mainSource = source;
    options.mainName = "plugin.js";
    options.keepAlive = false;

    OndrelEngine::NodeContainer container (options);

    if (!container.waitUntilStopped (std::chrono::seconds (60)))
        return -1;

    return container.getExitCode().value_or (-2);
}
