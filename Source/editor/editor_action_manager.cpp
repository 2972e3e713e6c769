#include "editor_action_manager.h"
