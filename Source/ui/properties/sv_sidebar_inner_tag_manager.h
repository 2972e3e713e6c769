#pragma once

// The manage-tags page shows the same tag list as the browser's Tags dock.
#include <ui/tagfilter/sv_tag_manager_view.h>
