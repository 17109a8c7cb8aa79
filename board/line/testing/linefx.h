// Test support for the line interfaces: a booted board (kernel fixture) with the time-slot
// assigner's boot step, trunk types the test chooses, and a worker task that runs the test's
// steps inside the board (the drivers are called from tasks, as on the board).
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "kfixture.h"
#include "rko/types.h"

namespace linefx {

// Trunk carrier modes: 1 E1, 0 T1, 0xA0 J1, 0xD8 not configured.
void set_trunks(const std::vector<UINT8> &modes);
// Runs f in the worker task; moves the clock a millisecond at a time (polling the line models)
// until it has run.
void in_task(std::function<void()> f);
// Moves the clock ms milliseconds, a millisecond at a time, polling the line models each time.
void advance(uint32_t ms);
// The TSI driver on its model as the boot brings it up: its context, then its layer; 0, or the
// status of the step that failed. Called from a task.
UINT32 tsi_up();

class LineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // more tasks before the board first runs
    virtual void board() {}
};

}  // namespace linefx
