/*
 * Routes undo() to the shared undo thread and returns its answer.
 */
#include "sv_undoable_action.h"

SvUndoableAction::SvUndoableAction() = default;

SvUndoableAction::~SvUndoableAction() = default;

bool SvUndoableAction::undo()
{
    return undoThread->runUndo (*this);
}
