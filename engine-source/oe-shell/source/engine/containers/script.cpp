#include <engine/containers/script.h>

#include <engine/containers/container_support.h>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
}

// clang-format off
const Param Script::table[] = {
    moduleTypeRow ("Script"),
    {"Bypass", nullptr, 0, 0, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Script Path", nullptr, 0, 0, 0, 0, 1, PT::Text, 0, nullptr, nullptr},
    {"Script", nullptr, 0, 0, 0, ContainerFlags::structural, 1, PT::Text, 20, nullptr, nullptr},
    {"Status", nullptr, 0, 0, 0, 0, 1, PT::Text, 4, nullptr, nullptr},
    endOfParams,
};
// clang-format on

Script::Script (void* parentObject) noexcept : Module (parentObject)
{
    void* storage[] = {nullptr, &bypass, &path, &source, &status};
    setupParameters (table, storage, false);
}

Script::~Script()
{
    freeTexts();
}

bool Script::setParameter (int32_t row, const ValueRef& ref)
{
    // Compiling "Script" and switching callbacks by "Bypass" belong to the script runtime.
    return Module::setParameter (row, ref);
}

} // namespace OndrelEngine
