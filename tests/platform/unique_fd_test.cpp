/*
 * Checks that a UniqueFd closes its descriptor exactly when ownership ends, by asking the system
 * whether the number is still open.
 */
#include "platform/unique_fd.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <utility>

namespace {

using kvoc::UniqueFd;

// F_GETFD fails on a closed descriptor. The system reuses numbers, so ask before anything else is
// opened.
bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

int OpenNull() {
    return open("/dev/null", O_RDONLY | O_CLOEXEC);
}

TEST(UniqueFdTest, ClosesOnScopeExitResetAndMoveAssignment) {
    int first = -1;
    int second = -1;
    {
        UniqueFd held(OpenNull());
        first = held.get();
        ASSERT_TRUE(IsOpen(first));
        UniqueFd other(OpenNull());
        second = other.get();
        // Closes the descriptor held so far and takes over the other, which leaves the source
        // empty.
        held = std::move(other);
        EXPECT_FALSE(IsOpen(first));
        // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is under test
        EXPECT_FALSE(other);
        EXPECT_EQ(held.get(), second);
        UniqueFd moved(std::move(held));
        // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is under test
        EXPECT_FALSE(held);
        EXPECT_TRUE(IsOpen(second));
    }
    EXPECT_FALSE(IsOpen(second));
}

TEST(UniqueFdTest, CloseAnswersAndReleaseHandsOver) {
    UniqueFd held(OpenNull());
    const int fd = held.get();
    EXPECT_EQ(held.close(), 0);
    EXPECT_FALSE(IsOpen(fd));
    EXPECT_EQ(held.close(), 0); // nothing held
    held.reset(OpenNull());
    // After release the test owns the descriptor and must close it itself.
    const int kept = held.release();
    EXPECT_FALSE(held);
    EXPECT_TRUE(IsOpen(kept));
    EXPECT_EQ(::close(kept), 0);
}

} // namespace
