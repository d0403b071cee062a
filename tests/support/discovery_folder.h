// A fresh data folder mounted as ram:// with the configuration, compression and file modules
// running: what configuration discovery reads from.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "compression/compression.h"
#include "config/config.h"
#include "files/file_module.h"
#include "host/host_file.h"
#include "startup/config_discovery.h"
#include "temp_folder.h"

namespace n7q_test {

struct DiscoveryFolder {
  std::string dir;

  // Call through ASSERT_NO_FATAL_FAILURE: a failed step stops the test's set-up.
  void Start(const char* prefix, void (*reporter)(const char*)) {
    dir = MakeTempFolder(prefix);
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(ConfigInit(), 0);
    ASSERT_EQ(CompressionInit(), 0);
    ASSERT_EQ(FileInit(), 0);
    FileDriveSetRoot(kDriveRam, dir.c_str());
    ConfigDiscoverySetReporter(reporter);
  }

  void Stop() {
    ConfigDiscoverySetReporter(nullptr);
    FileStop();
    CompressionStop();
    ConfigTerminate();
    RemoveTree(dir);
  }
};

}  // namespace n7q_test
