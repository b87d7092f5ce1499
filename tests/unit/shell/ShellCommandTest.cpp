// The shell command's swap names: the order 0-9, 00-99, 000-999, the first
// free one taken, and the names already held in the directory passed over.
// The interpreter is a script that records the directory it finds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Dos.hpp"
#include "shell/Shell.hpp"
#include "shell/SwapEngine.hpp"
#include "unit/core/TempTree.hpp"

namespace fs = std::filesystem;

namespace {

// Swap numbers are checked first as a plain sequence and then through real shell runs. For those,
// the fixture makes a script the interpreter and starts it in a directory with chosen names
// already present. The script's listing, compared with the names there before the run, reveals the
// swap file that existed while the child ran.
TEST(SwapNumbers, RunThroughOneTwoAndThreeDigits) {
  const struct {
    const char* Number;
    const char* Next;
  } cases[] = {{"0", "1"},    {"8", "9"},     {"9", "00"},    {"00", "01"}, {"09", "10"},
               {"99", "000"}, {"099", "100"}, {"989", "990"}, {"999", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(NextSwapNumber(c.Number), c.Next) << c.Number;
  }
  int names = 0;
  for (std::string n = "0"; !n.empty(); n = NextSwapNumber(n)) {
    ++names;
  }
  // 10 + 100 + 1000 names, and the empty string after 999 ends the walk.
  EXPECT_EQ(names, 1110);
}

class SwapNames : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Dir("held");
    script_ = tree_.Host("record.sh");
    // The listing is written outside held, so it never shows up among the names it records.
    std::ofstream(script_) << "#!/bin/sh\nls > \"" << tree_.Host("seen") << "\"\n";
    chmod(script_.c_str(), 0755);
    setenv("COMSPEC", script_.c_str(), 1);
    fs::current_path(tree_.Host("held"));
    // With nothing allocated in the arena the engine has nothing to swap and starts no child, so a
    // block is held for the whole test.
    keep_ = dos::GetMem(1000);
  }
  void TearDown() override {
    dos::FreeMem(keep_, 1000);
    unsetenv("COMSPEC");
  }

  // Runs the shell with these names added; the swap name the child saw.
  std::string SwapNameWith(const std::vector<std::string>& added) {
    for (const std::string& name : added) {
      std::ofstream(tree_.Host("held/" + name)) << "x";
    }
    // Taken after the additions and before the run, so a swap name missing here can only have come
    // from the run.
    std::vector<std::string> present;
    for (const auto& e : fs::directory_iterator(tree_.Host("held"))) {
      present.push_back(e.path().filename().string());
    }
    std::string error;
    ShellToDos("", "", error);
    EXPECT_EQ(error, "");
    std::ifstream in(tree_.Host("seen"));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("swap.", 0) == 0 &&
          std::find(present.begin(), present.end(), line) == present.end()) {
        return line;
      }
    }
    return "";
  }

  TempTree tree_;
  std::string script_;
  void* keep_ = nullptr;
};

// Count must stay within the sequence: from 0, the 1111th name would be a bare "swap." with no
// number.
std::vector<std::string> Numbers(const std::string& from, int count) {
  std::vector<std::string> out;
  std::string n = from;
  for (int i = 0; i < count; ++i, n = NextSwapNumber(n)) {
    out.push_back("swap." + n);
  }
  return out;
}

TEST_F(SwapNames, TheFirstFreeNameInTheOrderIsTaken) {
  // Added files stay between calls, so each step builds on the directory left by the one before.
  EXPECT_EQ(SwapNameWith({}), "swap.0");
  EXPECT_EQ(SwapNameWith({"swap.0", "swap.2"}), "swap.1");
  EXPECT_EQ(SwapNameWith(Numbers("0", 10)), "swap.00");
  std::vector<std::string> both = Numbers("0", 10 + 100);
  EXPECT_EQ(SwapNameWith(both), "swap.000");
  fs::remove(tree_.Host("held/swap.5"));
  EXPECT_EQ(SwapNameWith({}), "swap.5") << "an earlier free name comes first";
  EXPECT_FALSE(fs::exists(tree_.Host("held/swap.5")));
}

}  // namespace
