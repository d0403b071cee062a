// The fixture of the layer's tests: a fresh device per test, with a sandbox folder of its own
// as "\" (removed afterwards).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "wince_control.h"

class WinceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The host path of a name under the sandbox folder ("" gives the folder).
  std::string Host(const std::string& name) const { return root_ + (name.empty() ? "" : "/" + name); }
  void WriteHostFile(const std::string& name, const std::string& bytes) const;
  std::string ReadHostFile(const std::string& name) const;
  void MakeHostFolder(const std::string& name) const;

  std::string root_;
};
