#include "platform/Registry.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace reg = plat::reg;

TEST(Registry, MemoryStoreKeepsValues) {
    svxtest::ScopedMemoryRegistry memory;
    ASSERT_EQ(reg::SetString(reg::Root::LocalMachine, L"Software\\A", L"x", L"1"), reg::Status::Ok);
    reg::Value v;
    ASSERT_EQ(reg::QueryValue(reg::Root::LocalMachine, L"software\\a", L"X", v), reg::Status::Ok);
    EXPECT_EQ(v.text, L"1");
}
