// Death tests of the internal consistency checks (n_assert, navASSERTfail), alike on
// Linux and on Windows:
//
//   EXPECT_ASSERT_FAILS(statement, "condition text", "unit");
//
// expects the statement to end the program with exit code 1 after printing exactly
// "& ASSERT failed: <condition text>, file <unit>, line <n>" and a line end.
//
// GoogleTest reads the regular expressions of death tests with POSIX rules on Linux but
// with a small subset on Windows (no brackets, no alternatives): where a message needs
// more than literal text, a matcher such as this one checks it on both.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace vk_test {

MATCHER_P2(IsAssertFailure, condition, unit, "") {
    const std::string head =
        std::string("& ASSERT failed: ") + condition + ", file " + unit + ", line ";
    if (arg.size() < head.size() + 2 || arg.compare(0, head.size(), head) != 0 ||
        arg.back() != '\n')
        return false;
    for (size_t i = head.size(); i + 1 < arg.size(); ++i)
        if (arg[i] < '0' || arg[i] > '9') return false;
    return true;
}

}  // namespace vk_test

// The message goes to standard output; the child moves it to stderr, where the death
// test reads it.
#define EXPECT_ASSERT_FAILS(statement, condition, unit) \
    EXPECT_EXIT(                                        \
        {                                               \
            dup2(2, 1);                                 \
            statement;                                  \
        },                                              \
        testing::ExitedWithCode(1), vk_test::IsAssertFailure(condition, unit))
