// Names.
#include <gtest/gtest.h>
