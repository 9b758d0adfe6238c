#pragma once
// EXPECT_DOCUMENT_PROBLEM(statement, kind, matcher): the document read of the
// statement failed with fax::DocumentProblem::Kind::kind and a text that
// satisfies the matcher (a string compares equal).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fax/SendCommand.h"

#define EXPECT_DOCUMENT_PROBLEM(statement, kind_, matcher)                               \
    do {                                                                                 \
        const fax::DocumentRead read_ = (statement);                                     \
        if (read_) {                                                                     \
            ADD_FAILURE() << "Expected " #statement " to fail with " #kind_ ", it read " \
                          << read_->Size() << " bytes";                                  \
        } else {                                                                         \
            EXPECT_EQ(read_.error().kind, fax::DocumentProblem::Kind::kind_);            \
            EXPECT_THAT(read_.error().text, matcher);                                    \
        }                                                                                \
    } while (false)
