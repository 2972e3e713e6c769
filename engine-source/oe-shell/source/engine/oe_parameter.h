#pragma once

#include <string>

namespace OndrelEngine
{
/** One parameter that an instrument publishes to the host: a script module's row from row 5 on.
    The engine instance owns them; its list is rebuilt after every load.

    Only what the change notification carries so far: the position in the instance's list, the
    key the host binds to, and whether user-interface bindings hear its changes.
*/
struct OEParameter
{
    /** Position in the instance's published list. */
    int index = 0;
    /** The row name, blanks replaced by "_", lower-cased: what the host binds to. */
    std::string key;
    /** Shown to the user. */
    std::string name;
    /** Normalised value last set through the parameter. */
    double pendingValue = 0.0;
    /** Changes are not forwarded to the user-interface bindings. */
    bool silent = false;

    double getNormalizedValue() const noexcept { return pendingValue; }
};
} // namespace OndrelEngine
