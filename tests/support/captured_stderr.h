#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace perfora::testing {

// What `action` wrote to stderr (file descriptor 2, so stdio and direct writes alike).
inline std::string stderr_of(const std::function<void()>& action) {
    ::testing::internal::CaptureStderr();
    action();
    return ::testing::internal::GetCapturedStderr();
}

}  // namespace perfora::testing
