#pragma once
// EXPECT_THROW_MSG(statement, Type, matcher): the statement throws Type and
// its what() satisfies the matcher (a string compares equal). One line in
// place of a try / ADD_FAILURE / catch block.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#define EXPECT_THROW_MSG(statement, Type, matcher)                                     \
    do {                                                                               \
        bool thrown_ = false;                                                          \
        try {                                                                          \
            statement;                                                                 \
        } catch (const Type& error_) {                                                 \
            thrown_ = true;                                                            \
            EXPECT_THAT(std::string(error_.what()), matcher);                          \
        }                                                                              \
        if (!thrown_) {                                                                \
            ADD_FAILURE() << "Expected " #statement " to throw " #Type ", it did not"; \
        }                                                                              \
    } while (false)
