// Pattern pieces that mean the same to GoogleTest's POSIX regular expressions (Linux) and to its
// simple ones (Windows), which have no brackets, groups or alternatives.
#pragma once

#include <gtest/gtest.h>

#if GTEST_USES_SIMPLE_RE
#define VELMO_RE_DIGITS "\\d+"
#define VELMO_RE_HEX "\\w+"
#else
#define VELMO_RE_DIGITS "[0-9]+"
#define VELMO_RE_HEX "[0-9a-f]+"
#endif
