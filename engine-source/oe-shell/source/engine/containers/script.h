#pragma once

#include <engine/module.h>

#include <cstdint>

namespace OndrelEngine
{

/** An instrument script: its source text and the messages of its last compile. The instrument keeps
    its scripts in "Scripts". The five fixed rows are the module's own; the rows of the controls a
    compiled script declares follow them once the script runtime compiles sources. */
class Script : public Module
{
public:
    explicit Script (void* parent) noexcept;
    ~Script() override;

    /** Stores a row. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    enum Row : int32_t
    {
        bypassRow = 1,
        scriptPathRow,
        scriptRow,
        statusRow,
        numFixedRows
    };

    static const Param table[];

    int32_t bypass = 0;
    char* path = nullptr;
    char* source = nullptr;
    char* status = nullptr;
};

} // namespace OndrelEngine
