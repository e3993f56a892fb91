/*
 * Checks the failure reporter: the built-in one writes to the log, with file and line when they
 * are given, and a RecordingFailure replaces it for as long as that object lives.
 */
#include "engine/graphics/particles/failure.h"
#include "tests/engine/graphics/particles/particletestkit.h"

#include <gtest/gtest.h>

using namespace ZB50;

class FailureTest : public scripttest::ScriptTest {};

TEST_F(FailureTest, BuiltInReporterWritesTheLog) {
    TFailure* builtIn = GetFailureReporter();
    builtIn->Report("bad thing", 42, "nodes.cpp");
    // A percent sign in the message has to come out as it is, not be read as a format.
    builtIn->Report("plain 100%");
    EXPECT_EQ(LogLinesStarting("nodes.cpp"), std::vector<std::string>{"nodes.cpp(42): bad thing"});
    EXPECT_EQ(LogLinesStarting("plain"), std::vector<std::string>{"plain 100%"});
    {
        particletest::RecordingFailure own;
        EXPECT_EQ(GetFailureReporter(), &own);
    }
    EXPECT_EQ(GetFailureReporter(), builtIn);
    EXPECT_STREQ(SourceFileName("/a/b/c.cpp"), "c.cpp");
    EXPECT_STREQ(SourceFileName("c.cpp"), "c.cpp");
}
