#include <common/sv_test_support.h>
