// The main command's flow on this tree's binaries: scripts/demo --no-build in a temporary
// folder (its servers on free loopback ports). The first run must install the newer release
// through the patch and end the Lua game with its login and lobby answered; every installed
// file must match the newer release's FileList.json. The second run must find the content up
// to date and download nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "hotupdate/Md5.h"
#include "tests/support/Support.h"

namespace skiff {
namespace {

namespace fs = std::filesystem;

// The value of a "demo: NAME: VALUE" summary line, or "" when the run printed none.
std::string SummaryValue(const std::string& output, const std::string& name) {
    std::smatch match;
    const std::regex line("demo: " + name + ": ([^\\n]*)");
    return std::regex_search(output, match, line) ? match[1].str() : std::string();
}

class DemoFlowTest : public ::testing::Test {
protected:
    skiff::testing::ProcessResult RunDemo() {
        const char* source = std::getenv("SKIFF_SOURCE_DIR");
        if (source == nullptr) throw std::runtime_error("SKIFF_SOURCE_DIR is not set (run through ctest)");
        return skiff::testing::RunProcess(std::string(source) + "/scripts/demo",
                                {"--no-build", "--bin", SKIFF_DEMO_BIN_DIR, "--work", work.path().string(), "--seconds", "40"},
                                std::chrono::seconds(120));
    }

    skiff::testing::TempDir work{"skiff-demo"};
};

TEST_F(DemoFlowTest, InstallsThePatchPlaysTheGameAndIsUpToDateTheSecondTime) {
    const auto first = RunDemo();
    ASSERT_FALSE(first.timedOut) << first.output;
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(SummaryValue(first.output, "content version before"), "none, after: 1.0.2.1 (newest release 1.0.2.1)");
    EXPECT_NE(SummaryValue(first.output, "bytes downloaded"), "0") << first.output;
    EXPECT_NE(first.output.find("demo: done: content 1.0.2.1 installed, logged in and listed the lobby"), std::string::npos)
        << first.output;

    // Every file of the newer release, byte for byte, where the client installs it.
    const fs::path installed = work.path() / "data/Windows/Cache/Data/assets";
    const auto list = nlohmann::json::parse(skiff::testing::ReadFile(work.path() / "newer/FileList.json"));
    ASSERT_FALSE(list.empty());
    for (const auto& record : list) {
        const fs::path file = installed / record.at("F").get<std::string>();
        SCOPED_TRACE(file.string());
        ASSERT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(file)), record.at("S").get<std::int64_t>());
        EXPECT_EQ(Md5::OfFile(file.string()), record.at("M").get<std::string>());
    }

    const auto second = RunDemo();
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(SummaryValue(second.output, "content version before"), "1.0.2.1, after: 1.0.2.1 (newest release 1.0.2.1)");
    EXPECT_EQ(SummaryValue(second.output, "bytes downloaded"), "0");
    EXPECT_EQ(second.output.find("update: confirming"), std::string::npos) << second.output;
}

}  // namespace
}  // namespace skiff
