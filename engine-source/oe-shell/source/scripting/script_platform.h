#pragma once

#include <string>

namespace node
{
class MultiIsolatePlatform;
}

namespace OndrelEngine
{

/** The one V8 platform of the process, started by the first call from any thread and never torn
    down: V8 cannot be started a second time in a process, and a host may load and unload the
    plug-ins many times. It lives in a shared library of its own that every plug-in links and that
    stays loaded, so all instances of both plug-ins share it.

    The start leaves the process alone: no stdio or terminal set-up, no signal handlers, no
    NODE_OPTIONS or command-line options, no change of resource limits, no large pages.

    @returns the platform, or null when Node.js could not be started (scriptPlatformError() says
             why); the answer is the same for the life of the process.
*/
node::MultiIsolatePlatform* scriptPlatform();

/** Why scriptPlatform() answered null; empty when it did not (or was not asked yet). */
std::string scriptPlatformError();

} // namespace OndrelEngine
