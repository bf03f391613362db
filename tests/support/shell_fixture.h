// A fixture for tests that drive the shell without its main loop: the shell on
// a headless screen, the test clock at 1000 ms and the overlay silenced. What
// the shell holds is freed after each test.
#pragma once

#include <gtest/gtest.h>

#include "main.h"
#include "support/headless_screen.h"
#include "support/test_clock.h"

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Frees every play state the shell holds.
    void free_plays();

    TestClock clock{1000};
    HeadlessScreen screen;  // the shell's window and renderer
    Shell shell;
};
