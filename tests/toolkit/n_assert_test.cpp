#include "n_assert.h"

#include <gtest/gtest.h>
#include <unistd.h>

TEST(NAssert, PassingCheckDoesNothing) {
    int x = 2;
    n_assert(x == 2);
    SUCCEED();
}

// The message goes to standard output; the child sends it to stderr, where the death
// test can see it.
TEST(NAssertDeathTest, FailurePrintsConditionUnitAndLineThenExitsWith1) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            navASSERTfail("target.length()", "ParsTool", 42);
        },
        testing::ExitedWithCode(1), "^& ASSERT failed: target.length\\(\\), file ParsTool, line 42\n$");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            int count = 0;
            n_assert(count > 0);
        },
        testing::ExitedWithCode(1), "^& ASSERT failed: count > 0, file n_assert_test, line ");
}

TEST(NAssert, UnitIsFileNameWithoutFolder) {
    EXPECT_STREQ(n_assert_unit("/a/b/mapBuild.cpp"), "mapBuild.cpp");
    EXPECT_STREQ(n_assert_unit("C:\\src\\ArcBuild.cpp"), "ArcBuild.cpp");
    EXPECT_STREQ(n_assert_unit("vali.cpp"), "vali.cpp");
}
