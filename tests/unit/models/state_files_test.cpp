// Every state file of the function board, damaged every way a killed save
// or a careless edit damages it: cut at each byte, each value line missing
// or repeated. Each is refused at start with one line naming the file and
// what is wrong, and the file is left as it was; CRLF line ends read as LF;
// NAME.new files a killed save left behind are removed, never taken.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "board.h"
#include "boardsim/session.h"
#include "core/state_dir.h"

namespace {

namespace fs = std::filesystem;
using board::Seconds;

const char* const kTextFiles[] = {"backup-domain.txt", "ds1339.txt", "ds1621s.txt", "nand-flash.txt"};
// Binary files: the array and what follows it (M95M02: identification page and lock), then the status register.
struct BinaryFile {
  const char* name;
  size_t array;
  size_t extra;
};
const BinaryFile kBinaryFiles[] = {
    {"m95m02.bin", 262144, 257}, {"mram.bin", 524288, 0}, {"fram.bin", 131072, 0}, {"sflash.bin", 8388608, 0}};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l + "\n");
  return lines;
}

std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

class StateFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("state_files_test." + std::to_string(::getpid()));
    fs::remove_all(dir_);
    // A run that set the calendar and the DS1339, saved as at exit.
    {
      auto s = Start();
      ASSERT_TRUE(s) << error_;
      ASSERT_TRUE(s->RunFor(Seconds(8)));
      ASSERT_TRUE(s->SaveState(error_)) << error_;
    }
    // Two written NAND pages (2112 bytes each with the spare area).
    std::string nand = ReadFile(dir_ / "nand-flash.txt");
    ASSERT_EQ(nand, "nand-flash ECF1009540 0\n");
    std::string page;
    for (int i = 0; i < 2112; i++) page += "0123456789ABCDEF"[(i * 7) % 16], page += "F0A5"[i % 4];
    nand = "nand-flash ECF1009540 2\npage 5 " + page + "\npage 640 " + page + "\n";
    WriteFile(dir_ / "nand-flash.txt", nand);
    {
      auto s = Start();
      ASSERT_TRUE(s) << error_;
      ASSERT_TRUE(s->SaveState(error_)) << error_;
    }
    ASSERT_EQ(ReadFile(dir_ / "nand-flash.txt"), nand) << "two pages kept across a start";
    for (const char* f : kTextFiles) good_[f] = ReadFile(dir_ / f);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<board::Session> Start() {
    board::SessionOptions options;
    options.program = "boardcheck-func";
    options.program_dir = BOARD_BIN_DIR;
    options.state_dir = dir_.string();
    error_.clear();
    return board::Session::Create(options, error_);
  }

  // Loading `bytes` as `name` is refused: one line naming the file and what is wrong, the file as it was. A
  // folder with only that file (the other parts fresh) and one board for all the cases keeps it quick.
  void ExpectRefused(const std::string& name, const std::string& bytes, const std::string& what,
                     const std::string& names = "") {
    const fs::path one = dir_ / "one";
    fs::create_directories(one);
    WriteFile(one / name, bytes);
    std::string error;
    const std::optional<board::StateDir> state = board::StateDir::Open(one, error);
    ASSERT_TRUE(state) << error;
    EXPECT_FALSE(board_.LoadState(*state, error)) << name << " " << what << " was taken";
    EXPECT_EQ(error.find('\n'), std::string::npos) << what << ": " << error;
    EXPECT_EQ(error.find('\r'), std::string::npos) << what << ": " << error;
    EXPECT_EQ(error.rfind((one / name).string() + ": ", 0), 0u) << what << ": " << error;
    if (!names.empty()) {
      EXPECT_NE(error.find(names), std::string::npos) << what << ": " << error;
    }
    EXPECT_EQ(ReadFile(one / name), bytes) << name << " " << what << " was changed";
    fs::remove(one / name);
  }

  board::Board board_;
  fs::path dir_;
  std::string error_;
  std::map<std::string, std::string> good_;
};

// Cut short at every byte, with LF and with CRLF line ends.
TEST_F(StateFiles, TextFileCutAtAnyByteIsRefused) {
  for (const char* name : kTextFiles) {
    for (const std::string& whole : {good_[name], Crlf(good_[name])}) {
      for (size_t cut = 0; cut < whole.size(); cut++) {
        ExpectRefused(name, whole.substr(0, cut), "cut at byte " + std::to_string(cut));
        if (HasFailure()) return;
      }
    }
  }
}

// Each value line missing is refused with the name it lacks; repeated, refused; a comment line gone is harmless.
TEST_F(StateFiles, TextFileWithALineMissingOrRepeatedIsRefused) {
  for (const char* name : kTextFiles) {
    const std::vector<std::string> lines = Lines(good_[name]);
    for (size_t drop = 0; drop < lines.size(); drop++) {
      std::string text, again;
      for (size_t i = 0; i < lines.size(); i++) {
        if (i != drop) text += lines[i];
        again += lines[i];
        if (i == drop) again += lines[i];
      }
      const std::string& line = lines[drop];
      const std::string key = line.substr(0, line.find_first_of(" \n"));
      if (line[0] == '#') {
        const fs::path one = dir_ / "one";
        fs::create_directories(one);
        WriteFile(one / name, text);
        std::string error;
        EXPECT_TRUE(board_.LoadState(*board::StateDir::Open(one, error), error)) << name << " without its comment: " << error;
        fs::remove(one / name);
        continue;
      }
      // The NAND file's first line names the chip; a page line gone shows in the page count.
      const bool nand = std::string(name) == "nand-flash.txt";
      ExpectRefused(name, text, "without line " + std::to_string(drop + 1), nand ? "" : key + " is missing");
      ExpectRefused(name, again, "with line " + std::to_string(drop + 1) + " twice");
    }
  }
}

// Values parsed whole: a trailing character, a value out of range, a stray CR inside a line; quoted safely.
TEST_F(StateFiles, ValueNotParsedWholeIsRefused) {
  struct Case {
    const char* file;
    const char* from;
    const char* to;
    const char* message;
  };
  const Case cases[] = {
      {"backup-domain.txt", "RTC_CNT 0x", "RTC_CNT 0xG", "line 18: expected NAME VALUE"},
      {"backup-domain.txt", "LSE_RUNNING 1", "LSE_RUNNING 2", "LSE_RUNNING is 0 or 1"},
      {"backup-domain.txt", "RTC_DIV 0x", "RTC_DIV 0x1", "line 19: expected NAME VALUE"},  // 9 hex digits: too big
      {"backup-domain.txt", "RTC_PRL 0x", "RTC_PRL\r0x", "line 20 holds a control byte: \"RTC_PRL\\x0D0x"},
      {"ds1339.txt", "REGS 03", "REGS 103", "REGS needs 17 hex bytes"},
      {"ds1339.txt", "SUBSECOND ", "SUBSECOND -", "SUBSECOND needs a number of ticks"},
      {"ds1621s.txt", "TH 0F00", "TH 0F00x", "TH needs a hex value up to FFFF, found \"TH 0F00x\""},
      {"ds1621s.txt", "CONFIG 00", "CONFIG 100", "CONFIG needs a hex value up to FF"},
      {"nand-flash.txt", "ECF1009540 2", "ECF1009540 3", "holds 2 pages, its first line says 3"},
      {"nand-flash.txt", "page 640 ", "page 640x ", "line 3 is not \"page ROW\""},
  };
  for (const Case& c : cases) {
    std::string text = good_[c.file];
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, std::string(c.from).size(), c.to);
    ExpectRefused(c.file, text, std::string("with ") + c.to, c.message);
  }
}

// Binary files: exactly their size, the M95M02 lock 0 or 1.
TEST_F(StateFiles, BinaryFileCutShortOrDamagedIsRefused) {
  for (const BinaryFile& f : kBinaryFiles) {
    const std::string whole = ReadFile(dir_ / f.name);
    ASSERT_EQ(whole.size(), f.array + f.extra + 1) << f.name;
    for (size_t cut : {size_t{0}, size_t{1}, f.array / 2, f.array - 1, f.array, f.array + f.extra / 2, whole.size() - 1})
      ExpectRefused(f.name, whole.substr(0, cut), "cut at byte " + std::to_string(cut), "holds " + std::to_string(cut));
    ExpectRefused(f.name, whole + '\0', "with a byte more");
    if (f.extra) {
      std::string locked = whole;
      locked[f.array + 256] = 2;
      ExpectRefused(f.name, locked, "with lock byte 2");
    }
  }
}

// CRLF line ends read as LF: the same values, saved back with LF.
TEST_F(StateFiles, CrlfFilesLoadTheSameValues) {
  for (const char* name : kTextFiles) WriteFile(dir_ / name, Crlf(good_[name]));
  {
    auto s = Start();
    ASSERT_TRUE(s) << error_;
    ASSERT_TRUE(s->SaveState(error_)) << error_;
  }
  for (const char* name : kTextFiles) EXPECT_EQ(ReadFile(dir_ / name), good_[name]) << name;
}

// A save killed part-way leaves NAME.new files: the next start removes them and loads the good files.
TEST_F(StateFiles, LeftoverNewFilesAreRemovedNeverTaken) {
  std::string other = good_["backup-domain.txt"];
  other.replace(other.find("RTC_CNT 0x"), 18, "RTC_CNT 0x00000000");
  const std::pair<const char*, std::string> leftovers[] = {
      {"backup-domain.txt.new", other},                       // whole, with the calendar at 0
      {"ds1339.txt.new", good_["ds1339.txt"].substr(0, 40)},  // cut short
      {"mram.bin.new", ""},
      {"nand-flash.txt.new", "nand-flash ECF1009540 0\n"}};
  for (const auto& [name, bytes] : leftovers) WriteFile(dir_ / name, bytes);
  {
    auto s = Start();
    ASSERT_TRUE(s) << error_;
    for (const auto& [name, bytes] : leftovers) EXPECT_FALSE(fs::exists(dir_ / name)) << name << " left in place";
    ASSERT_TRUE(s->SaveState(error_)) << error_;
  }
  for (const char* name : kTextFiles) EXPECT_EQ(ReadFile(dir_ / name), good_[name]) << name;
}

// The whole program: a damaged file stops boardsim with one line and exit 2, and no file of the folder changes.
TEST_F(StateFiles, BoardsimRefusesADamagedFileAndSavesNothing) {
  struct Case {
    const char* file;
    std::string bytes;
  };
  const std::string bkp = good_["backup-domain.txt"];
  std::string no_cnt = bkp;
  no_cnt.erase(no_cnt.find("RTC_CNT"), no_cnt.find("RTC_DIV") - no_cnt.find("RTC_CNT"));
  const Case cases[] = {{"backup-domain.txt", no_cnt},
                        {"backup-domain.txt", bkp.substr(0, bkp.find("RTC_CNT") + 12)},
                        {"ds1621s.txt", Crlf(good_["ds1621s.txt"]).substr(0, good_["ds1621s.txt"].size())},
                        {"nand-flash.txt", good_["nand-flash.txt"].substr(0, good_["nand-flash.txt"].rfind("page"))}};
  for (const Case& c : cases) {
    WriteFile(dir_ / c.file, c.bytes);
    std::map<std::string, std::string> before;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.is_regular_file() && e.path().filename() != "sdcard.img") before[e.path().filename()] = ReadFile(e.path());
    const fs::path err = dir_ / "stderr";
    const std::string cmd = std::string(BOARD_BIN_DIR) + "/boardsim boardcheck-func --state " + dir_.string() +
                            " --run-for 1s >/dev/null 2>" + err.string();
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << cmd;
    EXPECT_EQ(WEXITSTATUS(status), 2) << c.file;
    const std::string said = ReadFile(err);
    fs::remove(err);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.find('\r'), std::string::npos) << said;
    EXPECT_EQ(said.rfind("boardsim: " + (dir_ / c.file).string() + ": ", 0), 0u) << said;
    for (const auto& [name, bytes] : before) EXPECT_EQ(ReadFile(dir_ / name), bytes) << name << " changed after " << said;
    WriteFile(dir_ / c.file, good_[c.file]);
  }
}

}  // namespace
