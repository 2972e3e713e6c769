/*
 * Holds what the container modules share: a volume law, type name tests, child list edits, the
 * search for the host and a growable integer list. Removing a child takes two steps: editChildList
 * hands back the module that left the list, and destroyRemovedChild lets the host forget it before
 * deleting it. IntegerList grows by swapping blocks and publishes its pointer and length to an
 * optional mirror after each change.
 */
#include <engine/containers/container_support.h>
#include <engine/retired_storage.h>

#include <engine/containers/container_host.h>

#include <cmath>
#include <cstring>
#include <new>

namespace OndrelEngine
{

float cubicVolumeGain (bool audible, double volume, double unityVolume, double scale) noexcept
{
    if (!audible)
        return 0.0f;

    // Close to unity the gain is exactly 1, whatever the cube times scale would round to.
    if (std::abs (volume - unityVolume) < 0.001)
        return 1.0f;

    // A state text may hold any number: beyond 0..1 the law would give a negative or infinite gain.
    const double v = clampNormalised (volume);
    // With a scale of 8, a volume of 0.5 gives 8 × 0.125 = 1 and 0.25 gives 0.125.
    return static_cast<float> (scale * v * v * v);
}

bool hasTypePrefix (const Module& module, const char* prefix) noexcept
{
    return module.typeName != nullptr && std::strncmp (module.typeName, prefix, std::strlen (prefix)) == 0;
}

bool hasTypeName (const Module& module, const char* name) noexcept
{
    return module.typeName != nullptr && std::strcmp (module.typeName, name) == 0;
}

bool editChildList (ModuleList& list, const ValueRef& ref, ChildTypeTest accepts, Module*& inserted,
                    Module*& removed) noexcept
{
    inserted = nullptr;
    removed = nullptr;
    // The value points at a module pointer, not at a module; when either is null the type test is
    // skipped.
    auto* module = ref.value != nullptr ? *static_cast<Module* const*> (ref.value) : nullptr;

    if (module != nullptr && !accepts (*module))
        return false;

    if (!list.applyChange (ref, removed))
        return false;

    // Set only once the list has taken the change, so a refused edit reports no inserted module.
    inserted = module;
    return true;
}

void destroyRemovedChild (const Module& parent, Module* removed)
{
    if (removed == nullptr)
        return;

    // The host must drop its references while the module still exists, since it receives the
    // module itself.
    if (auto* host = findContainerHost (&parent))
        host->forgetModule (*removed);

    delete removed;
}

ContainerHost* findContainerHost (const Module* module) noexcept
{
    // Trees are at most 64 modules deep (the reader refuses deeper ones).
    for (int depth = 0; module != nullptr && depth < 64; ++depth)
    {
        // The search begins one level up, so a module that is itself a host does not find itself.
        auto* parentModule = static_cast<const Module*> (module->parent);

        if (parentModule == nullptr)
            return nullptr;

        if (auto* host = dynamic_cast<ContainerHost*> (const_cast<Module*> (parentModule)))
            return host;

        module = parentModule;
    }

    return nullptr;
}

//==============================================================================
IntegerList::~IntegerList()
{
    release();
}

bool IntegerList::reserve (int32_t newCapacity) noexcept
{
    // A request within the capacity keeps the current block, even a borrowed one.
    if (newCapacity <= capacity)
        return true;

    if (newCapacity > maximumLength)
        return false;

    auto* grown = new (std::nothrow) int32_t[static_cast<size_t> (newCapacity)];

    if (grown == nullptr)
        return false;

    if (length > 0)
        std::memcpy (grown, data, static_cast<size_t> (length) * sizeof (int32_t));

    std::memset (grown + length, 0, static_cast<size_t> (newCapacity - length) * sizeof (int32_t));

    // With keepsPrevious a replaced block outlives one growth: going from 4 to 8 to 16 entries,
    // the block of 4 is freed here during the second growth.
    delete[] previous;
    previous = nullptr;

    // A borrowed block is copied but stays with its lender, so it is neither retired nor deleted.
    int32_t* const replaced = borrowed ? nullptr : data;
    data = grown;
    capacity = newCapacity;
    borrowed = false;

    // Readers find the new block before the old one is handed over.
    if (mirror != nullptr)
        publish (*mirror);

    if (replaced != nullptr)
    {
        if (retiredBlockHook.retire != nullptr)
            retiredBlockHook.retire (retiredBlockHook.owner, replaced);
        else if (keepsPrevious)
            previous = replaced;
        else
            delete[] replaced;
    }

    return true;
}

bool IntegerList::setLength (int32_t newLength) noexcept
{
    if (newLength < 0 || newLength > capacity)
        return false;

    // After shrinking from 5 to 2 the old values remain in the block; growing back to 5 zeroes
    // entries 2 to 4.
    for (int32_t i = length; i < newLength; ++i)
        data[i] = 0;

    length = newLength;

    if (mirror != nullptr)
        publish (*mirror);

    return true;
}

void IntegerList::release() noexcept
{
    // Unlike reserve, this deletes the block at once without the hook, so no other thread may
    // still be reading it.
    if (!borrowed)
        delete[] data;

    delete[] previous;
    data = nullptr;
    previous = nullptr;
    length = 0;
    capacity = 0;
    borrowed = false;

    if (mirror != nullptr)
        publish (*mirror);
}

void IntegerList::borrow (int32_t* block, int32_t blockLength) noexcept
{
    release();
    data = block;
    length = blockLength;
    // Capacity equals the borrowed length, so any growth beyond it moves the list into a block of
    // its own.
    capacity = blockLength;
    borrowed = true;

    if (mirror != nullptr)
        publish (*mirror);
}

void retireReplacedBlocks (IntegerList& list, const Module& owner) noexcept
{
    // The host is looked up at each replacement, not here, so a list can be hooked before its
    // owner has a parent. The owner must stay alive as long as the list can grow.
    list.setRetiredBlockHook ({[] (void* ownerModule, int32_t* block) noexcept
                               {
                                   auto* host = findContainerHost (static_cast<const Module*> (ownerModule));
                                   RetiredStorage::retireOrFree (
                                       host != nullptr ? host->getRetiredStorage() : nullptr, block,
                                       [] (void* storage) noexcept
                                       { delete[] static_cast<int32_t*> (storage); });
                               },
                               const_cast<Module*> (&owner)});
}

void IntegerList::publish (ValueEntry& entry) const noexcept
{
    entry.values = data;
    entry.count = length;
}

} // namespace OndrelEngine
