#pragma once

#include <utility>
#include <vector>

namespace OndrelEngine
{
class Module;
class OEPub;
struct OEParameter;

/** Told when the engine itself changes a parameter row (a MIDI-learned controller, a script
    setting one of its own values). Runs on the thread that made the change: the audio thread or
    the script host's. */
class ParameterChangeCallback
{
public:
    virtual ~ParameterChangeCallback() = default;

    virtual void parameterChanged (Module* module, int row) = 0;
};

/** The engine instance's callback: turns (module, row) into the published parameter of that row
    and hands it to the instance's listener (the plug-in shell). Takes no lock and never
    allocates, so it is safe on the audio thread.
*/
class OEParameterChangeCallback final : public ParameterChangeCallback
{
public:
    /** A published module and how many parameter rows it has. */
    using PublishedModule = std::pair<const Module*, int>;

    explicit OEParameterChangeCallback (OEPub& owner);

    /** Replaces the published modules, in published order. Called at the end of every rebuild of
        the published parameters, never while the audio thread may notify (the render lock is
        held then). */
    void setModules (std::vector<PublishedModule> modules);

    const std::vector<PublishedModule>& getModules() const noexcept { return modules; }

    /** The index of the published parameter for (module, row), or -1 when the module publishes
        nothing or the row is one of a script's five fixed rows (0 to 4). */
    int findPublishedIndex (const Module* module, int row) const noexcept;

    /** Tells the owner's listener of the published parameter of (module, row); nothing without a
        listener or a published parameter there. */
    void parameterChanged (Module* module, int row) override;

private:
    OEPub& owner;
    std::vector<PublishedModule> modules;

    OEParameterChangeCallback (const OEParameterChangeCallback&) = delete;
    OEParameterChangeCallback& operator= (const OEParameterChangeCallback&) = delete;
};
} // namespace OndrelEngine
