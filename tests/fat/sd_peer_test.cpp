// The firmware writes its test files through the SD driver and the card
// model into images that Linux tools made (an MBR partition formatted by
// mkfs.fat -F 12/16/32); fsck.fat -n and mtools then judge the result.
// Needs root (as CI runs) and dosfstools, mtools and fdisk; skipped otherwise.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "clk.h"
#include "ds1339_RTC.h"
#include "i2c_soft.h"
#include "itmr.h"
#include "log.h"
#include "models/sd_card.h"
#include "module_harness.h"
#include "multiplexer.h"
#include "sdcard.h"
#include "spi.h"
#include "test_file.h"

namespace {

namespace fs = std::filesystem;
using board::SdType;

struct Result {
  int status;
  std::string out;
};

Result Shell(const std::string& cmd) {
  Result r{-1, {}};
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string SkipReason() {
  if (::geteuid() != 0) return "needs root (the peer tests run as root in CI)";
  for (const char* tool : {"mkfs.fat", "fsck.fat", "sfdisk", "mdir", "mtype"})
    if (Shell(std::string("command -v ") + tool).status != 0) return std::string(tool) + " is missing";
  return {};
}

#define SKIP_WITHOUT_PEERS()                              \
  do {                                                    \
    const std::string why = SkipReason();                 \
    if (!why.empty()) GTEST_SKIP() << why;                \
  } while (0)

class Card {
 public:
  // A card of `kib` KiB (at least the 4 MiB boardsim takes): one partition
  // from 1 MiB, mkfs.fat -F `fat` with `spc` sectors a cluster, as large as
  // the card or `part_kib` KiB.
  Card(const char* fat, unsigned kib, unsigned spc, unsigned part_kib = 0) {
    dir_ = fs::temp_directory_path() / ("sd_peer_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    fs::create_directories(dir_);
    path = (dir_ / "card.img").string();
    if (part_kib == 0) part_kib = kib - 1024;
    const std::string type = std::string(fat) == "32" ? "c" : std::string(fat) == "16" ? "6" : "1";
    Result r = Shell("truncate -s " + std::to_string(kib) + "K " + path + " && echo 'start=2048, size=" +
                  std::to_string(part_kib * 2) + ", type=" + type + "' | sfdisk -q " + path + " && mkfs.fat -F " +
                  fat + " -s " + std::to_string(spc) + " --offset 2048 " + path + " " + std::to_string(part_kib));
    EXPECT_EQ(r.status, 0) << r.out;
  }
  ~Card() { fs::remove_all(dir_); }
  std::shared_ptr<board::SdImage> Image() {
    std::string error;
    auto img = board::SdImage::Open(path, error);
    EXPECT_TRUE(img) << error;
    return std::shared_ptr<board::SdImage>(img.release());
  }
  // fsck.fat -n on the partition (copied out: fsck.fat takes no offset).
  Result Fsck() {
    const std::string part = (dir_ / "part.img").string();
    Shell("dd if=" + path + " of=" + part + " bs=512 skip=2048 status=none");
    return Shell("fsck.fat -n " + part);
  }
  Result Mdir(const std::string& what) { return Shell("mdir -i " + path + "@@1M -b ::" + what); }
  Result Mtype(const std::string& what) { return Shell("mtype -i " + path + "@@1M ::" + what); }
  std::string path;

 private:
  static inline int counter_ = 0;
  fs::path dir_;
};

using fattest::Expected;
using fattest::Samples;
using fattest::SomeSamples;

void BusUp() {
  clk_CoreConfig();
  itmr_Init();
  multiplexer_Init();
  spi_Init();
}

TTime At(uint16_t min, uint16_t sec) { return TTime{16, 6, 10, 12, min, sec, 0}; }

// Runs `files` on the board with the card inserted; each returns SD_Make_File's result.
struct FileJob {
  TTime time;
  Samples samples;
};

std::vector<int> WriteFiles(Card& card, SdType type, const std::vector<FileJob>& jobs,
                            const std::function<void(board::Board&)>& setup = {}) {
  std::vector<int> results;
  int init = -1;
  test::ModuleHarness h([&] {
    BusUp();
    init = SD_Init();
    for (const FileJob& j : jobs) {
      Samples s = j.samples;
      const bool mounted = LOG_Init() == LOG_OK;
      results.push_back(mounted ? SD_Make_File_At(&j.time, s.time, s.temp, s.pres) : 0);
    }
  });
  h.Board().Get<board::SdCard>().Insert(card.Image(), type);
  if (setup) setup(h.Board());
  EXPECT_TRUE(h.RunToEnd(board::Seconds(600)));
  EXPECT_EQ(init, SDR_Success);
  return results;
}

struct VolumeCase {
  const char* name;
  const char* fat;
  unsigned kib, spc;
  SdType type;
};
void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.name; }

class LinuxVolumes : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(LinuxVolumes, TestFilesAreCleanAndReadByteForByte) {
  SKIP_WITHOUT_PEERS();
  const VolumeCase& c = GetParam();
  Card card(c.fat, c.kib, c.spc);
  const std::vector<FileJob> jobs = {{At(34, 56), SomeSamples(0)}, {At(34, 57), SomeSamples(1)}};
  EXPECT_EQ(WriteFiles(card, c.type, jobs), (std::vector<int>{1, 1}));
  const Result fsck = card.Fsck();
  EXPECT_EQ(fsck.status, 0) << fsck.out;
  const Result dir = card.Mdir("KVR_FUNC");
  EXPECT_EQ(dir.out, "::/KVR_FUNC/TEST3456.LOG\n::/KVR_FUNC/TEST3457.LOG\n") << dir.out;
  EXPECT_EQ(card.Mtype("KVR_FUNC/TEST3456.LOG").out, Expected(jobs[0].time, jobs[0].samples));
  EXPECT_EQ(card.Mtype("KVR_FUNC/TEST3457.LOG").out, Expected(jobs[1].time, jobs[1].samples));
}

INSTANTIATE_TEST_SUITE_P(
    Peers, LinuxVolumes,
    ::testing::Values(VolumeCase{"fat12_sdsc", "12", 9 * 1024, 4, SdType::kSdsc2},
                      VolumeCase{"fat12_sdhc", "12", 9 * 1024, 4, SdType::kSdhc},
                      VolumeCase{"fat16_sdsc", "16", 33 * 1024, 4, SdType::kSdsc1},
                      VolumeCase{"fat16_sdhc", "16", 33 * 1024, 4, SdType::kSdhc},
                      VolumeCase{"fat32_sdsc", "32", 65 * 1024, 1, SdType::kSdsc2},
                      VolumeCase{"fat32_sdhc", "32", 65 * 1024, 1, SdType::kSdhc},
                      VolumeCase{"fat16_mmc", "16", 33 * 1024, 4, SdType::kMmc}));

// 512-byte clusters: every file spans two clusters, and twenty files grow
// KVR_FUNC past its first cluster (16 entries).
TEST(SdPeers, FilesOverSeveralClustersAndADirectoryOfThreeClusters) {
  SKIP_WITHOUT_PEERS();
  Card card("16", 9 * 1024, 1);
  std::vector<FileJob> jobs;
  for (unsigned i = 0; i < 40; i++) jobs.push_back({At(10 + i / 60, i % 60), SomeSamples(i)});
  const std::vector<int> results = WriteFiles(card, SdType::kSdhc, jobs);
  EXPECT_EQ(results, std::vector<int>(jobs.size(), 1));
  const Result fsck = card.Fsck();
  EXPECT_EQ(fsck.status, 0) << fsck.out;
  const Result dir = card.Mdir("KVR_FUNC");
  EXPECT_EQ(std::count(dir.out.begin(), dir.out.end(), '\n'), 40) << dir.out;
  for (const FileJob& j : {jobs[0], jobs[17], jobs[39]}) {
    char name[32];
    std::snprintf(name, sizeof name, "KVR_FUNC/TEST%02u%02u.LOG", j.time.min, j.time.sec);
    EXPECT_EQ(card.Mtype(name).out, Expected(j.time, j.samples)) << name;
  }
}

// SD_Make_File itself: the name and the date line from the DS1339 on the
// function board's I2C bus; a card without a partition gives 0 and no file.
TEST(SdPeers, MakeFileTakesNameAndDateFromTheDs1339) {
  SKIP_WITHOUT_PEERS();
  Card card("16", 9 * 1024, 1);
  Card blank("16", 9 * 1024, 1);
  Shell("dd if=/dev/zero of=" + blank.path + " bs=512 count=1 conv=notrunc status=none");
  Samples s = SomeSamples(5);
  int made = -1, unmade = -1;
  board::Board* b = nullptr;
  std::shared_ptr<board::SdImage> second = blank.Image();
  test::ModuleHarness h([&] {
    BusUp();
    i2c_init();
    rtc_set(10, 6, 16, 23, 59, 59);
    SD_Init();
    made = SD_Make_File(s.time, s.temp, s.pres);
    b->Get<board::SdCard>().Insert(second, SdType::kSdhc);
    SD_Init();
    unmade = SD_Make_File(s.time, s.temp, s.pres);
  });
  b = &h.Board();
  h.Board().Get<board::SdCard>().Insert(card.Image(), SdType::kSdhc);
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(made, 1);
  EXPECT_EQ(unmade, 0);
  const Result fsck = card.Fsck();
  EXPECT_EQ(fsck.status, 0) << fsck.out;
  EXPECT_EQ(card.Mdir("KVR_FUNC").out, "::/KVR_FUNC/TEST5959.LOG\n");
  const std::string text = card.Mtype("KVR_FUNC/TEST5959.LOG").out;
  EXPECT_EQ(text, Expected(TTime{16, 6, 10, 23, 59, 59, 0}, s));
  EXPECT_EQ(Shell("cmp -n 512 /dev/zero " + blank.path).status, 0) << "nothing written on the blank card";
}

// A file made again under a name that holds a longer file: exactly the new
// contents, no stale tail, the old clusters free.
TEST(SdPeers, ARecreatedFileHoldsOnlyTheNewContents) {
  SKIP_WITHOUT_PEERS();
  Card card("16", 9 * 1024, 1);
  const FileJob job{At(34, 56), SomeSamples(3)};
  int made = -1;
  test::ModuleHarness h([&] {
    BusUp();
    SD_Init();
    LOG_Init();
    LOG_NewFile(3456);
    for (int i = 0; i < 10; i++) LOG_WriteStr("a much longer earlier file with the same name, line after line...\r\n");
    LOG_FileSync();
    Samples s = job.samples;
    LOG_Init();
    made = SD_Make_File_At(&job.time, s.time, s.temp, s.pres);
  });
  h.Board().Get<board::SdCard>().Insert(card.Image(), SdType::kSdsc2);
  ASSERT_TRUE(h.RunToEnd());
  EXPECT_EQ(made, 1);
  const Result fsck = card.Fsck();
  EXPECT_EQ(fsck.status, 0) << fsck.out;
  EXPECT_EQ(card.Mtype("KVR_FUNC/TEST3456.LOG").out, Expected(job.time, job.samples));
  EXPECT_EQ(card.Mdir("KVR_FUNC").out, "::/KVR_FUNC/TEST3456.LOG\n");
}

// A volume that fills up: the kit reports fewer bytes written, the file
// keeps what fitted, and the file system stays clean.
TEST(SdPeers, AFullVolumeStaysClean) {
  SKIP_WITHOUT_PEERS();
  Card card("12", 4096, 1, 200);
  unsigned total = 0, last = 0;
  int made = -1;
  test::ModuleHarness h([&] {
    BusUp();
    SD_Init();
    LOG_Init();
    LOG_NewFile(1);
    static const char line[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde\n";
    do {
      for (int i = 0; i < 7; i++) LOG_WriteBin(line, 64);
      LOG_WriteBin(line, 63);
      last = LOG_FileSync();
      total += last;
    } while (last == 511 && total < 400 * 1024);
    Samples s = SomeSamples(0);
    const TTime t = At(0, 5);
    LOG_Init();
    made = SD_Make_File_At(&t, s.time, s.temp, s.pres);
  });
  h.Board().Get<board::SdCard>().Insert(card.Image(), SdType::kSdsc2);
  ASSERT_TRUE(h.RunToEnd(board::Seconds(600)));
  EXPECT_LT(last, 511u) << "the last write was cut short";
  EXPECT_EQ(made, 0) << "a file that did not fit is not reported as written";
  const Result fsck = card.Fsck();
  EXPECT_EQ(fsck.status, 0) << fsck.out;
  // "N files, USED/TOTAL clusters": every cluster in use.
  const size_t slash = fsck.out.rfind('/');
  const size_t comma = fsck.out.rfind(", ", slash);
  ASSERT_NE(slash, std::string::npos);
  const std::string used = fsck.out.substr(comma + 2, slash - comma - 2);
  const std::string all = fsck.out.substr(slash + 1, fsck.out.find(' ', slash) - slash - 1);
  EXPECT_EQ(used, all) << fsck.out;
  EXPECT_EQ(card.Mtype("KVR_FUNC/TEST0001.LOG").out.size(), total);
  const Result dir = card.Mdir("KVR_FUNC");
  EXPECT_NE(dir.out.find("TEST0005.LOG"), std::string::npos) << "the name still fits: " << dir.out;
}

// The card stops taking writes after N more blocks, for every N a test
// file needs: what is left is clean, or only clusters that no file owns.
TEST(SdPeers, AFailingCardLeavesAtMostLostClusters) {
  SKIP_WITHOUT_PEERS();
  std::vector<std::string> seen;
  for (uint64_t budget = 0; budget < 24; budget++) {
    Card card("16", 9 * 1024, 1);
    const std::vector<FileJob> jobs = {{At(34, 56), SomeSamples(0)}};
    WriteFiles(card, SdType::kSdhc, jobs, [budget](board::Board& b) { b.Get<board::SdCard>().SetWriteBudget(budget); });
    const Result fsck = card.Fsck();
    // Every complaint must be about a cluster no file owns (marked used in
    // the first FAT copy only, or in both).
    std::string verdict = fsck.status == 0 ? "clean" : "lost cluster";
    std::istringstream lines(fsck.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("fsck.fat", 0) == 0 || line.empty() || line.find("Leaving filesystem unchanged") != std::string::npos ||
          line.find("part.img:") != std::string::npos || line.find("Reclaimed") != std::string::npos ||
          line.find("Using first FAT") != std::string::npos)
        continue;
      if (line.find("FATs differ but appear to be intact") != std::string::npos) {
        verdict = "lost cluster, FAT copies differ on it";
        continue;
      }
      verdict = "damaged: " + line;
    }
    seen.push_back(std::to_string(budget) + ": " + verdict);
    EXPECT_EQ(verdict.find("damaged"), std::string::npos) << "write budget " << budget << "\n" << fsck.out;
  }
  std::string all;
  for (const auto& s : seen) all += s + "; ";
  std::printf("fsck after a card failing after N writes: %s\n", all.c_str());
}

}  // namespace
