#include <engine/render_lock.h>

namespace OndrelEngine
{
bool RenderLock::lock()
{
    mutex.lock();
    return true;
}

void RenderLock::unlock()
{
    mutex.unlock();
}

bool RenderLock::tryLock()
{
    return mutex.try_lock();
}
} // namespace OndrelEngine
