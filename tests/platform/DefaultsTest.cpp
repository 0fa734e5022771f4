#include "platform/Defaults.h"

#include <gtest/gtest.h>

using namespace parvane;

TEST(Defaults, Placeholder) { EXPECT_TRUE(Defaults::standard().isStandard()); }
