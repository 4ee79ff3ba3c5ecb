#include <gtest/gtest.h>

#include <filesystem>

#include "core/commands/file_io.h"
#include "temp_dir.h"

using namespace zorva;
using zorva::testing::TempDir;

TEST(FileIo, ReadFailuresCarryTheSystemText) {
  TempDir t;
  std::filesystem::create_directory(t.path("folder"));
  struct Case {
    std::string path;
    const char* why;
  };
  const Case cases[] = {
      {t.path("folder"), "Is a directory (os error 21)"},
      {t.path("missing.bin"), "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    const auto r = fileio::read_all(c.path);
    ASSERT_TRUE(r.error) << c.path;
    EXPECT_EQ(*r.error, c.why);
    EXPECT_EQ(fileio::read_failure(c.path, *r.error), "Failed to read file from " + c.path + ": " + c.why);
  }
}

TEST(FileIo, WriteTruncatesAndNeverMakesFolders) {
  TempDir t;
  const auto existing = t.write("old.txt", "a much longer old content");
  ASSERT_FALSE(fileio::write_all(existing, "new"));
  EXPECT_EQ(TempDir::read(existing), "new");

  const auto empty = t.path("empty.bin");
  ASSERT_FALSE(fileio::write_all(empty, ""));
  EXPECT_TRUE(std::filesystem::exists(empty));
  EXPECT_EQ(std::filesystem::file_size(empty), 0u);

  const auto err = fileio::write_all(t.path("no/such/dir/x.txt"), "x");
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "No such file or directory (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(t.path("no")));

  const auto into_folder = fileio::write_all(t.path(), "x");
  ASSERT_TRUE(into_folder);
  EXPECT_EQ(*into_folder, "Is a directory (os error 21)");
}

TEST(FileIo, FullDiskIsAFailureNotASave) {
  // /dev/full accepts the open and fails every write with ENOSPC.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const auto err = fileio::write_all("/dev/full", "data");
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "No space left on device (os error 28)");
}
