#include <scripting/script_platform.h>

#include <node.h>

#include <dlfcn.h>

namespace OndrelEngine
{
namespace
{
struct PlatformHolder
{
    PlatformHolder()
    {
        // Keep libnode in the process even when the last plug-in that pulled it in is unloaded:
        // its per-process state (V8 among it) cannot be set up again.
        if (void* handle = dlopen ("libnode.so.108", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
            dlclose (handle);

        using namespace node::ProcessInitializationFlags;
        const auto flags =
            static_cast<Flags> (kNoStdioInitialization | kNoDefaultSignalHandling | kDisableNodeOptionsEnv |
                                kDisableCLIOptions | kNoAdjustResourceLimits | kNoUseLargePages |
                                kNoParseGlobalDebugVariables | kNoPrintHelpOrVersionOutput);
        result = node::InitializeOncePerProcess ({"sonivault"}, flags);

        if (result == nullptr || result->early_return() || result->platform() == nullptr)
        {
            error = "Node.js could not be started";

            if (result != nullptr)
                for (const auto& e : result->errors())
                    error += ": " + e;
        }
    }

    std::unique_ptr<node::InitializationResult> result;
    std::string error;
};

PlatformHolder& holder()
{
    // Never destroyed: tearing the platform down at exit would pull it from under environments
    // that a host still runs on its own threads.
    static PlatformHolder* const instance = new PlatformHolder();
    return *instance;
}
} // namespace

node::MultiIsolatePlatform* scriptPlatform()
{
    auto& h = holder();
    return h.error.empty() ? h.result->platform() : nullptr;
}

std::string scriptPlatformError()
{
    return holder().error;
}

} // namespace OndrelEngine
