// A test fixture that fails a test which leaves BSTRs or task memory behind, or
// frees what it does not hold.
#pragma once

#include <gtest/gtest.h>

#include "platform/Com.h"

namespace svxtest {

class ComLeakCheck : public ::testing::Test {
protected:
    void SetUp() override {
        m_bstr = plat::GetAllocationCounters(plat::Allocator::Bstr);
        m_task = plat::GetAllocationCounters(plat::Allocator::TaskMem);
    }
    void TearDown() override {
        plat::ClearAllocationFailures();
        const auto bstr = plat::GetAllocationCounters(plat::Allocator::Bstr);
        const auto task = plat::GetAllocationCounters(plat::Allocator::TaskMem);
        EXPECT_EQ(bstr.live, m_bstr.live) << "BSTRs left allocated";
        EXPECT_EQ(task.live, m_task.live) << "task memory left allocated";
        EXPECT_EQ(bstr.invalidFrees - m_bstr.invalidFrees, m_expectedInvalidBstrFrees)
            << "BSTRs freed that were not allocated";
        EXPECT_EQ(task.invalidFrees - m_task.invalidFrees, m_expectedInvalidTaskFrees)
            << "task memory freed that was not allocated";
    }
    // For a test that frees wrongly on purpose.
    void ExpectInvalidFrees(uint64_t bstr, uint64_t task) {
        m_expectedInvalidBstrFrees = bstr;
        m_expectedInvalidTaskFrees = task;
    }

private:
    plat::AllocationCounters m_bstr, m_task;
    uint64_t m_expectedInvalidBstrFrees = 0;
    uint64_t m_expectedInvalidTaskFrees = 0;
};

}  // namespace svxtest
