/*
 * Routes a row change inside the engine to the listener: parameterChanged turns module and row
 * into a position in the owner's published parameters and passes on the entry found there. The
 * lookup holds only while setModules lists the modules in the same order as that vector.
 */
#include <engine/parameter_change.h>

#include <engine/oe_pub.h>

namespace OndrelEngine
{
namespace
{
// Rows 0 to 4 of a script module are its fixed rows; they are never published.
constexpr int fixedScriptRows = 5;
} // namespace

OEParameterChangeCallback::OEParameterChangeCallback (OEPub& instance) : owner (instance) {}

void OEParameterChangeCallback::setModules (std::vector<PublishedModule> newModules)
{
    modules = std::move (newModules);
}

int OEParameterChangeCallback::findPublishedIndex (const Module* module, int row) const noexcept
{
    if (row < fixedScriptRows)
        return -1;

    int offset = 0;

    for (const auto& [published, rowCount] : modules)
    {
        if (published == module)
            return row < rowCount ? offset + row - fixedScriptRows : -1;

        // A module that is passed over contributes its row count minus 5. With modules of 8 and 10
        // rows, row 6 of the second gives 3 + 6 - 5 = 4.
        offset += rowCount - fixedScriptRows;
    }

    return -1;
}

void OEParameterChangeCallback::parameterChanged (Module* module, int row)
{
    auto* listener = owner.getParameterChangeListener();

    if (listener == nullptr)
        return;

    const auto index = findPublishedIndex (module, row);
    const auto& parameters = owner.getPublishedParameters();

    if (index < 0 || index >= static_cast<int> (parameters.size()))
        return;

    listener->parameterChanged (parameters[static_cast<size_t> (index)].get());
}
} // namespace OndrelEngine
