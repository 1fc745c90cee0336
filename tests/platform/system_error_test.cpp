/*
 * Checks that systemError keeps its context and code. It also checks that osText is the system's
 * message with no trailing line end, that what() joins context and text with ": ", and that even
 * an unknown code gets some text.
 */
#include "system_error.h"

#include <gtest/gtest.h>

using platform::SystemError;

TEST(SystemError, CarriesContextCodeAndSystemTextWithoutLineEnd) {
    const int code = platform::invalidParameterCode();
    SystemError error = platform::systemError("open COM3", code);
    EXPECT_EQ(error.context(), "open COM3");
    EXPECT_EQ(error.code(), code);
    ASSERT_FALSE(error.osText().empty());
    EXPECT_NE(error.osText().back(), '\n');
    EXPECT_NE(error.osText().back(), '\r');
    EXPECT_EQ(std::string(error.what()), "open COM3: " + error.osText());
}

TEST(SystemError, UnknownCodeStillHasAText) {
    EXPECT_FALSE(platform::errorText(987654).empty());
}
