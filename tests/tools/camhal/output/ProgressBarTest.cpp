// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/output/ProgressBar.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace camhal {
namespace {

// Pins down the text of a progress bar and its silence when the output is no terminal. At width
// 30, " 0/10 frames" takes 12 characters and the brackets 2, which leaves 16 cells.
TEST(ProgressBar, RendersTheShareDoneInAFixedWidth) {
    EXPECT_EQ(ProgressBar::render(0, 10, 30), "[                ] 0/10 frames");
    EXPECT_EQ(ProgressBar::render(5, 10, 30), "[########        ] 5/10 frames");
    EXPECT_EQ(ProgressBar::render(10, 10, 30), "[###############] 10/10 frames");
    EXPECT_EQ(ProgressBar::render(12, 10, 30), "[###############] 12/10 frames");
    // A run until interrupted has no total: the count alone.
    EXPECT_EQ(ProgressBar::render(3, 0, 20), "3 frames");
    // The count is never cut: a width too small for it leaves no cells.
    EXPECT_EQ(ProgressBar::render(3, 10, 5), "[] 3/10 frames");
}

TEST(ProgressBar, DrawsNothingWhenTheOutputIsNotATerminal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        ProgressBar bar(fds[1], false);
        bar.progress(1, 2, 0);
        bar.log("not echoed");
    }
    // With the write end closed, read returns 0 on an empty pipe instead of blocking.
    close(fds[1]);
    char byte;
    EXPECT_EQ(read(fds[0], &byte, 1), 0);
    close(fds[0]);
}

}  // namespace
}  // namespace camhal
