#include "core/assets.h"

#include "posix/posix_ports.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace zorva {
namespace {

std::string compress(const std::string& plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 16, '\0');
  size_t n = out.size();
  BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, plain.size(), reinterpret_cast<const uint8_t*>(plain.data()), &n,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(n);
  return out;
}

// A small front end: the keys the resolution chain can land on.
struct Fixture {
  std::vector<std::string> keys = {"/a b.png",          "/assets/app.js", "/caf\xC3\xA9.txt", "/docs.html",
                                   "/guide/index.html", "/index.html",    "/logo.png"};
  std::vector<std::string> blobs;
  std::vector<AssetEntry> table;
  EmbeddedFrontEnd assets;
  Fixture() {
    for (const auto& k : keys) blobs.push_back(compress("content of " + k));
    for (std::size_t i = 0; i < keys.size(); ++i)
      table.push_back({keys[i], reinterpret_cast<const unsigned char*>(blobs[i].data()), blobs[i].size(),
                       ("content of " + keys[i]).size()});
    assets = EmbeddedFrontEnd(table);
  }
};

TEST(Assets, RequestPathResolution) {
  Fixture f;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/assets/app.js/", "/assets/app.js"},
      {"/docs", "/docs.html"},
      {"/guide", "/guide/index.html"},
      {"/guide/", "/guide/index.html"},
      {"/x/", "/index.html"},
      {"/connections/42/query", "/index.html"},  // a deep link of the front end
      {"/a%20b.png", "/a b.png"},
      {"/caf%C3%A9.txt", "/caf\xC3\xA9.txt"},
      {"/caf%c3%a9.txt", "/caf\xC3\xA9.txt"},
      {"/%FF", "/index.html"},
      {"/logo.png%", "/index.html"},
      {"/../index.html", "/index.html"},
      {"/assets/../logo.png", "/index.html"},  // no path arithmetic: keys are looked up exactly
      {"/%2e%2e/%2e%2e/etc/passwd", "/index.html"},
      {"//", "/index.html"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(resolve_asset_key(path, f.assets), key) << "path " << path;
}

TEST(Assets, PercentDecodingReplacesInvalidUtf8) {
  EXPECT_EQ(percent_decode("/a%20b"), "/a b");
  EXPECT_EQ(percent_decode("/%FFx"), "/\xEF\xBF\xBDx");
  EXPECT_EQ(percent_decode("/%zz%4"), "/%zz%4");
  EXPECT_EQ(percent_decode("/%C3%A9"), "/\xC3\xA9");
}

TEST(Assets, ContentTypesByExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-AB12cd34.js", "text/javascript; charset=utf-8"},
      {"/assets/index-AB12cd34.css", "text/css; charset=utf-8"},
      {"/logo.png", "image/png"},
      {"/LOGO.PNG", "image/png"},
      {"/font.woff2", "font/woff2"},
      {"/README", "application/octet-stream"},
      {"/v1.2/README", "application/octet-stream"}};
  for (const auto& [key, type] : cases) EXPECT_EQ(content_type_for(key), type) << key;
}

TEST(Assets, DamagedStreamFailsThatFileOnly) {
  Fixture f;
  std::string garbage = "not a brotli stream at all";
  std::string truncated = f.blobs[0].substr(0, f.blobs[0].size() / 2);
  std::vector<AssetEntry> table = f.table;
  table[0] = {table[0].key, reinterpret_cast<const unsigned char*>(truncated.data()), truncated.size(),
              table[0].plain_size};
  table[1] = {table[1].key, reinterpret_cast<const unsigned char*>(garbage.data()), garbage.size(), 100};
  table[2].plain_size += 1;  // decodes, but not to the recorded size
  EmbeddedFrontEnd damaged(table);
  for (int i = 0; i < 3; ++i) {
    auto r = damaged.lookup(table[i].key);
    ASSERT_FALSE(r) << table[i].key;
    EXPECT_NE(r.error().find("damaged"), std::string::npos);
  }
  for (std::size_t i = 3; i < table.size(); ++i) {
    auto r = damaged.lookup(table[i].key);
    ASSERT_TRUE(r) << table[i].key;
    EXPECT_EQ(std::string(r->begin(), r->end()), "content of " + std::string(table[i].key));
  }
  EXPECT_FALSE(damaged.lookup("/missing"));
}

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Assets, EveryBuiltFileDecompressesByteForByte) {
  namespace fs = std::filesystem;
  const fs::path dist = ZORVA_DIST_DIR;
  const auto& assets = embedded_front_end();
  std::size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(dist)) {
    if (!e.is_regular_file()) continue;
    ++files;
    std::string key = "/" + fs::relative(e.path(), dist).generic_string();
    auto got = assets.lookup(key);
    ASSERT_TRUE(got) << key;
    EXPECT_TRUE(std::string(got->begin(), got->end()) == read_all(e.path())) << key << " differs";
  }
  EXPECT_EQ(assets.entries().size(), files);
  EXPECT_TRUE(assets.contains("/index.html"));
  EXPECT_TRUE(assets.contains("/logo.png"));
}

// The host gives back the resident pages of the embedded files once it has served them: a later request reads
// them again from the program file, byte for byte.
TEST(Assets, FilesReadAfterTheirPagesWereGivenBack) {
  const auto& assets = embedded_front_end();
  ASSERT_FALSE(assets.entries().empty());
  std::vector<std::vector<unsigned char>> before;
  for (const auto& e : assets.entries()) before.push_back(*assets.lookup(e.key));
  const unsigned char* begin = assets.entries().front().data;
  const unsigned char* end = begin;
  for (const auto& e : assets.entries()) {
    begin = std::min(begin, e.data);
    end = std::max(end, e.data + e.stored_size);
  }
  posix::drop_read_only_pages(begin, static_cast<std::size_t>(end - begin));
  posix::return_free_heap();
  std::size_t i = 0;
  for (const auto& e : assets.entries()) {
    auto again = assets.lookup(e.key);
    ASSERT_TRUE(again) << e.key;
    EXPECT_TRUE(*again == before[i++]) << e.key << " differs after its pages were given back";
  }
}

TEST(Assets, PageShellFromTheBuild) {
  auto page = embedded_front_end().lookup("/index.html");
  ASSERT_TRUE(page);
  std::string html(page->begin(), page->end());
  for (const char* part : {"<title>ZorvaSQL Studio</title>", "href=\"./logo.png\"", "<div id=\"root\">",
                           "<script src=\"./theme.js\"></script>", "type=\"module\" crossorigin src=\"./assets/"})
    EXPECT_NE(html.find(part), std::string::npos) << part;
  EXPECT_EQ(html.find("Content-Security-Policy"), std::string::npos);
  // The page's policy allows scripts from the app only: every script element names its file.
  for (auto at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1)) {
    const std::string tag = html.substr(at, html.find('>', at) - at);
    EXPECT_NE(tag.find(" src=\"./"), std::string::npos) << "inline script: " << tag;
  }
  EXPECT_TRUE(embedded_front_end().contains("/theme.js"));
}

std::pair<int, std::string> run_tool(const std::string& args) {
  std::string cmd = std::string(ZORVA_EMBED_TOOL) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 256> buf;
  while (fgets(buf.data(), buf.size(), p)) out += buf.data();
  int status = pclose(p);
  return {WEXITSTATUS(status), out};
}

TEST(Assets, EmbeddingFailsClearlyWithoutABuiltFrontEnd) {
  namespace fs = std::filesystem;
  fs::path tmp = fs::temp_directory_path() / ("zorva-embed-" + std::to_string(::getpid()));
  fs::create_directories(tmp / "empty-dist");
  auto [rc1, out1] = run_tool("--dist " + (tmp / "no-such-dist").string() + " --out " + (tmp / "out").string());
  EXPECT_NE(rc1, 0);
  EXPECT_NE(out1.find("does not exist: build the front end first (npm ci && npm run build)"), std::string::npos)
      << out1;
  auto [rc2, out2] = run_tool("--dist " + (tmp / "empty-dist").string() + " --out " + (tmp / "out").string());
  EXPECT_NE(rc2, 0);
  EXPECT_NE(out2.find("index.html is missing"), std::string::npos) << out2;
  EXPECT_FALSE(fs::exists(tmp / "out" / "asset_table.cpp"));
  fs::remove_all(tmp);
}

}  // namespace
}  // namespace zorva
