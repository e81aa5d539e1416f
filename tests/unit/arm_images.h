// The ARM images of the build under test, for tests on the ARM engine: CTest
// passes the ARM build's bin folder in BOARDSIM_ARM_DIR (board::ArmImagePath).
#pragma once
#include <filesystem>
#include <string>

#include "engine/arm_image.h"

// Skips the test, saying why and how to build it, when the ARM build has not made the image at `path`.
#define SKIP_UNLESS_ARM_IMAGE(path)                                                                   \
  if (const std::string arm_image_ = (path); !std::filesystem::exists(arm_image_))                    \
  GTEST_SKIP() << "the ARM image " << arm_image_ << " is not built; run cmake --build --preset arm " \
               << "(or set BOARDSIM_ARM_DIR)"
