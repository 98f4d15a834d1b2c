/*
 * Pins HashString's results for null, empty and a short input.
 */
#include "core/HashString.h"

#include <gtest/gtest.h>

TEST(HashString, KnownValues) {
    EXPECT_EQ(HashString(nullptr), 0u);
    EXPECT_EQ(HashString(""), 1u);
    EXPECT_EQ(HashString("abc"), 49572422u);
}
