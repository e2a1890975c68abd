// SPDX-License-Identifier: MIT
// The SDK's log file and reference counting.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "sdk/ox_common.h"
#include "support/context.h"

using orrex::common::EntryType;
using orrex::common::Log;

// ## common-1: each log line has a timestamp and its entry type; types past the threshold drop
TEST(SdkLog, Lines) {
    char dir[] = "/tmp/vexa-log-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/HeadTracking.log";

    ASSERT_NE(Log::create(path.c_str(), EntryType::Info), nullptr);
    ASSERT_EQ(Log::get(), Log::get());
    Log::get()->log(EntryType::Info, "HeadTracking startup.\n");
    Log::get()->log(EntryType::Error, "value %d", 7);
    Log::get()->log(EntryType::Debug, "dropped\n");
    // Closing comes before the file is read back, and it also clears the instance that get()
    // returns.
    Log::close();
    EXPECT_EQ(Log::get(), nullptr) << "common-1.1";

    std::ifstream in(path);
    std::string line;
    // Group 1 holds what follows the date, time and milliseconds, so the checks don't depend on
    // the clock.
    const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (.*)$)");
    std::smatch m;
    ASSERT_TRUE(std::getline(in, line));
    ASSERT_TRUE(std::regex_match(line, m, stamp)) << "common-1.2 " << line;
    EXPECT_EQ(m[1], "[2 INFO] HeadTracking startup.") << "common-1.2";
    ASSERT_TRUE(std::getline(in, line));
    ASSERT_TRUE(std::regex_match(line, m, stamp)) << "common-1.3 " << line;
    EXPECT_EQ(m[1], "[0 ERROR] value 7") << "common-1.3 a line without its own break";
    EXPECT_FALSE(std::getline(in, line)) << "common-1.4 debug entries are not recorded";

    // The parent folders don't exist, so the file can't be opened; a failed create must leave no
    // instance behind.
    EXPECT_EQ(Log::create((std::string(dir) + "/no/such/dir.log").c_str(), EntryType::Info),
              nullptr) << "common-1.5";
    EXPECT_EQ(Log::get(), nullptr) << "common-1.5";
    std::filesystem::remove_all(dir);
}

namespace {
// Reports its own destruction through a flag outside the object, which stays readable once the
// object is freed.
struct Counted : orrex::common::ReferenceObject {
    explicit Counted(bool* gone) : gone_(gone) {}
    ~Counted() override { *gone_ = true; }
    bool* gone_;
};
}  // namespace

// ## common-2: an object lives until its last reference is removed
TEST(SdkReference, LastReferenceDeletes) {
    bool gone = false;
    Counted* object = new Counted(&gone);
    // A new object already counts its creator's reference, so the add and remove below go 1, 2, 1
    // and must not delete it.
    EXPECT_EQ(object->getReferenceCount(), 1);
    object->addReference();
    object->removeReference();
    EXPECT_FALSE(gone) << "common-2.1";
    EXPECT_EQ(object->getReferenceCount(), 1);
    // Drops the creator's reference, 1 to 0; the pointer dangles from here, so only the flag is
    // read.
    object->removeReference();
    EXPECT_TRUE(gone) << "common-2.2";
}
