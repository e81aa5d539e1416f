// boardsim's screen outputs and scenario commands from the command line:
// bad lines are refused before anything runs, an output that cannot be
// written is reported in one line while the others are still written.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "boardsim/scenario.h"
#include "boardsim/session.h"

namespace {

namespace fs = std::filesystem;

// boardsim's lines; notes of a sanitizer runtime ("==123==WARNING: ...") are not its output.
std::vector<std::string> Lines(const std::string& text) {
  // getline strips the newline and adds no entry for a final one: "a\n" gives one line and empty
  // text gives none. Blank lines inside the text are kept as empty entries, so comparing whole
  // vectors notices them.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("==", 0) != 0) lines.push_back(line);
  return lines;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class BoardsimLcd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders. The folder is removed before it is created, so leftovers under the same name cannot
    // be read as results.
    dir_ = fs::temp_directory_path() / ("boardsim-lcd-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Script(const std::string& text) {
    const fs::path p = dir_ / "test.scn";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // boardsim opens it. The name is fixed: a second call in one test replaces the first script.
    std::ofstream(p) << text;
    return p;
  }
  struct Result {
    int status;
    std::string out, err;
  };
  Result Run(const std::string& args) {
    // The command goes through the shell, which splits args at spaces and sends the two output
    // streams to separate files.
    const std::string cmd = std::string(BOARD_BIN_DIR) + "/boardsim " + args + " >" + (dir_ / "out").string() + " 2>" +
                            (dir_ / "err").string();
    const int rc = std::system(cmd.c_str());
    // system() waits for the command, so both files are complete when read. A command that did not
    // exit normally gives -1, which matches none of the statuses the tests expect.
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadFile(dir_ / "out"), ReadFile(dir_ / "err")};
  }
  fs::path dir_;
};

TEST_F(BoardsimLcd, RowOutsideTheScreenIsRefusedInOneLineBeforeRunning) {
  // The bad line comes second, after a valid wait, so an empty output shows that the whole script
  // is checked before its first line runs.
  const fs::path s = Script("wait 1s\nexpect-lcd 8 \"menu\"\n");
  const Result r = Run("--script " + s.string() + " --print-lcd");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(Lines(r.err), std::vector<std::string>{"boardsim: " + s.string() + ":2: row \"8\" is outside 0-7"});
  EXPECT_EQ(r.out, "") << "nothing ran";
}

TEST_F(BoardsimLcd, ScenarioScreenshotIntoAMissingFolderIsRefusedBeforeRunning) {
  const fs::path s = Script("screenshot /nonexistent-folder/a.png\n");
  const Result r = Run("--script " + s.string());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(Lines(r.err), std::vector<std::string>{"boardsim: " + s.string() +
                                                   ":1: cannot write screenshot /nonexistent-folder/a.png: folder "
                                                   "/nonexistent-folder does not exist"});
}

// The screenshot's folder is checked before the run, not found missing at its end.
TEST_F(BoardsimLcd, UnwritableScreenshotIsRefusedBeforeTheRun) {
  const Result r =
      Run("--run-for 200ms --print-lcd --screenshot /nonexistent-folder/x.png --state " + (dir_ / "state").string());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(Lines(r.err), std::vector<std::string>{"boardsim: cannot write /nonexistent-folder/x.png for --screenshot: "
                                                   "No such file or directory; choose a writable file"});
  EXPECT_EQ(r.out, "") << "nothing ran";
}

TEST_F(BoardsimLcd, FailedExpectationNamesTheLineAndTheScreenIsStillSaved) {
  const fs::path s = Script("wait 200ms\nexpect-backlight on\nexpect-lcd 0 \"Hello\"\n");
  const fs::path png = dir_ / "shot.png";
  const Result r = Run("--script " + s.string() + " --print-lcd --screenshot " + png.string());
  // Status 1 means a run whose expectation failed; input refused before the run gives 2.
  EXPECT_EQ(r.status, 1);
  const auto err = Lines(r.err);
  ASSERT_GE(err.size(), 2u) << r.err;
  EXPECT_EQ(err[0], "boardsim: FAILED " + s.string() + ":3: expect-lcd 0 \"Hello\"");
  EXPECT_EQ(err[1], "  row 0 shows \"\"");
  // One line for each of the eight rows: the screen is printed even though the script failed.
  EXPECT_EQ(Lines(r.out).size(), 8u);
  png_image image{};
  // libpng's simplified API needs the version set before the read call, which then fills in the
  // width. Only the header is read here, so png_image_free releases what that call allocated.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str())) << "a PNG at " << png;
  EXPECT_EQ(image.width, 512u);
  png_image_free(&image);
}

TEST_F(BoardsimLcd, LiveTerminalViewDrawsFramesAsTheScreenChanges) {
  // Frames are drawn at most every 50 ms of wall time, and flat out the chip's 7 s pass in
  // some 50 ms: paced to the wall clock, the run gives its frames whatever the host's speed
  // (the logos are up from 1.3 s).
  const Result r = Run("--run-for 3s --realtime --lcd term");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> frames;
  // Each frame starts with the cursor-home sequence. A piece runs from one such sequence to the
  // next, or to the end of the output for the last, and searching from at + 1 keeps the loop from
  // finding the same one again. Text before the first sequence belongs to no frame.
  for (size_t at = r.out.find("\x1b[H"); at != std::string::npos;) {
    const size_t next = r.out.find("\x1b[H", at + 1);
    frames.push_back(r.out.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  // Must stop the test when frames are missing, because front() and back() on an empty vector are
  // undefined.
  ASSERT_GE(frames.size(), 3u);
  auto dark = [](const std::string& f) {
    // Upper half, lower half and full block: a frame containing none of them counts as blank.
    for (const char* block : {"\u2580", "\u2584", "\u2588"})
      if (f.find(block) != std::string::npos) return true;
    return false;
  };
  EXPECT_FALSE(dark(frames.front())) << "the screen is blank before start-up draws";
  EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), dark)) << "the logos were seen";
  EXPECT_NE(frames.back().find("LCD 3.000 s, backlight on"), std::string::npos);
}

// A script line and its whole error text, without the "s:1: " that the test puts in front.
struct BadLineCase {
  const char* line;
  const char* problem;
};

class ScenarioLcdLines : public ::testing::TestWithParam<BadLineCase> {};

TEST_P(ScenarioLcdLines, RefusedWithTheReason) {
  board::SessionOptions options;
  options.program_dir = BOARD_BIN_DIR;
  std::string error;
  auto session = board::Session::Create(options, error);
  ASSERT_TRUE(session) << error;
  board::ScenarioRunner runner(*session);
  EXPECT_FALSE(runner.Parse(GetParam().line, "s", error));
  // Compares the full message, so extra text after the reason fails too.
  EXPECT_EQ(error, std::string("s:1: ") + GetParam().problem);
}

// The row cases lie just past each end of 0-7 (8 and -1) and include a word, all with the same
// message. The long text has 22 characters, one more than fits. The smile is several bytes in
// UTF-8 but must be reported as one character.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScenarioLcdLines,
    ::testing::Values(
        BadLineCase{"expect-lcd 8 \"x\"", "row \"8\" is outside 0-7"},
        BadLineCase{"expect-lcd -1 \"x\"", "row \"-1\" is outside 0-7"},
        BadLineCase{"wait-lcd top \"x\"", "row \"top\" is outside 0-7"},
        BadLineCase{"expect-lcd 0", "expected: expect-lcd ROW \"TEXT\""},
        BadLineCase{"expect-lcd 1 \"0123456789012345678901\"", "TEXT has 22 characters; a row holds 21"},
        BadLineCase{"expect-lcd-has 3 \"\"", "TEXT is empty"},
        BadLineCase{"expect-lcd 2 \"smile ☺\"", "\"☺\" (U+263A) is not a Windows-1251 character"},
        BadLineCase{
            "wait-lcd 0 \"x\" soon",
            "malformed time \"soon\"; expected a number followed by us, ms, s, min, h or d (e.g. 250ms, 2s, 1.5h)"},
        BadLineCase{"expect-backlight dim", "expected on or off, not \"dim\""},
        BadLineCase{"screenshot", "expected: screenshot FILE"}));

}  // namespace
