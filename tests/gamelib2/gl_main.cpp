/*
 * Runs every registered test with one hidden window open around them all.
 */
#include "gl_fixture.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new gl2test::WindowEnvironment);
    return RUN_ALL_TESTS();
}
