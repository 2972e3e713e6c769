#pragma once

namespace OndrelEngine
{
/** The two instrument plug-ins run the same engine; they differ only in a few places (version
    text, an instrument row, two module types, the load-lock order and the transport's jump test).
    The edition is a setting of the engine binary, chosen by the plug-in before it creates an
    engine instance. It defaults to the drum edition.
*/
enum class Edition
{
    drum,
    play
};

/** Chooses the edition. Set it once, before any engine instance or module exists: the factory and
    the instrument read it when they build modules, so changing it later mixes the two forms. */
void setEdition (Edition edition) noexcept;

Edition getEdition() noexcept;

/** The engine version text of the current edition ("2.0.4" for drum, "2.0.3" for play). */
const char* getEngineVersionText() noexcept;
} // namespace OndrelEngine
