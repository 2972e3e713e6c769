#pragma once

// The entries that store searches link to their results are the page entries of the user
// interface.
#include <ui/support/sv_page_linkable_item.h>
