#include "sv_tag.h"
