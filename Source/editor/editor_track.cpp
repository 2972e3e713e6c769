#include "editor_track.h"
