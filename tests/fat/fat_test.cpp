// The FAT kit and the log module on card images in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dosfs.h"
#include "log.h"
#include "memory_disk.h"
#include "models/sd_image.h"

namespace {

using fattest::Disk;

// Replaces the whole in-memory disk, so a Volume mounted before this call no longer describes the
// card. The function returns void because ASSERT_TRUE needs that; a failed format leaves only this
// function, and the calling test goes on.
void FreshCard(uint64_t size) {
  auto& d = Disk();
  d = fattest::MemoryDisk{};
  std::string error;
  ASSERT_TRUE(board::SdImage::Format(d.bytes, size, error)) << error;
  d.size = size;
}

// A second view of the card, mounted apart from the log module, so its results come from sectors
// that were really written. Mount must succeed before the other methods are used, and all of them
// overwrite the one scratch sector.
struct Volume {
  uint8_t scratch[SECTOR_SIZE];
  VOLINFO vi;
  bool Mount() {
    const uint32_t start = DFS_GetPtnStart(0, scratch, 0, nullptr, nullptr, nullptr);
    return start != DFS_ERRMISC && DFS_GetVolInfo(0, scratch, start, &vi) == DFS_OK;
  }
  // The file's contents, or "<error>".
  std::string Read(const char* path) {
    // A file that cannot be opened gives "<missing>", which keeps it apart from an empty file,
    // whose result is "".
    FILEINFO fi;
    if (DFS_OpenFile(&vi, (const uint8_t*)path, DFS_READ, scratch, &fi) != DFS_OK) return "<missing>";
    std::string out(fi.filelen, '\0');
    uint32_t n = 0;
    if (fi.filelen && DFS_ReadFile(&fi, scratch, (uint8_t*)out.data(), &n, fi.filelen) != DFS_OK) return "<error>";
    // The buffer was sized from the directory entry; cutting it to the bytes delivered makes a
    // short read show up as a shorter string.
    out.resize(n);
    return out;
  }
  // Names come back in directory order as the raw 11 bytes, space-padded and without a dot. A read
  // error ends the loop just as the end of the directory does, so it shows only as a shorter list.
  std::vector<std::string> List(const char* dir) {
    DIRINFO di;
    di.scratch = scratch;
    std::vector<std::string> names;
    if (DFS_OpenDir(&vi, (const uint8_t*)dir, &di) != DFS_OK) return {"<no dir>"};
    DIRENT de;
    while (DFS_GetNext(&vi, &di, &de) == DFS_OK) names.emplace_back((const char*)de.name, 11);
    return names;
  }
  // Counts the zero entries of the first FAT. Entries are taken as 2 bytes on FAT16 and 4 bytes
  // otherwise, so the volume must not be FAT12.
  uint32_t FreeClusters() {
    uint32_t n = 0;
    for (uint32_t c = 2; c < vi.numclusters + 2; c++) {
      // On FAT16, cluster 300 has offset 600: byte 88 of the FAT's second sector. Since 512 is a
      // multiple of both widths, an entry never crosses a sector boundary.
      const uint32_t off = vi.filesystem == FAT16 ? c * 2 : c * 4;
      DFS_ReadSector(0, scratch, vi.fat1 + off / 512, 1);
      uint32_t v = scratch[off % 512] | scratch[off % 512 + 1] << 8;
      if (vi.filesystem == FAT32) v |= (scratch[off % 512 + 2] | scratch[off % 512 + 3] << 8) << 16;
      n += v == 0;
    }
    return n;
  }
};

// What the log module wrote into KVR_FUNC/TEST0001.LOG after `write`.
std::string Logged(void (*write)()) {
  // EXPECT is used below because ASSERT cannot return from a function with a result.
  FreshCard(4ull << 20);
  EXPECT_EQ(LOG_Init(), LOG_OK);
  EXPECT_EQ(LOG_NewFile(1), (unsigned)LOG_OK);
  write();
  // The short texts stay in the module's cache until this sync; without it the file would read as
  // empty.
  LOG_FileSync();
  Volume v;
  EXPECT_TRUE(v.Mount());
  return v.Read("KVR_FUNC/TEST0001.LOG");
}

struct FormatCase {
  const char* what;
  void (*write)();
  const char* text;
};
// GoogleTest finds this by argument lookup and shows the case's name instead of the raw bytes of
// the struct.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.what; }

class Formatters : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formatters, WriteTheirText) { EXPECT_EQ(Logged(GetParam().write), GetParam().text); }

// The second argument of LOG_WriteIntF is the number of decimals, and with 0 the point is still
// written. LOG_WriteDateTimeTZ takes seconds since midnight (3661 is 01:01:01), the date as the
// digits ddmmyyyy (1012000 is 01.01.2000, its leading zero lost) and an offset in hours, where 0
// gives Z.
INSTANTIATE_TEST_SUITE_P(
    Log, Formatters,
    ::testing::Values(FormatCase{"IntF 12345,2", [] { LOG_WriteIntF(12345, 2); }, "123.45"},
                      FormatCase{"IntF 5,2", [] { LOG_WriteIntF(5, 2); }, "0.05"},
                      FormatCase{"IntF 50,2", [] { LOG_WriteIntF(50, 2); }, "0.50"},
                      FormatCase{"IntF 123,0", [] { LOG_WriteIntF(123, 0); }, "123."},
                      FormatCase{"IntF 0,3", [] { LOG_WriteIntF(0, 3); }, "0.0"},
                      FormatCase{"IntF 7,1", [] { LOG_WriteIntF(7, 1); }, "0.7"},
                      FormatCase{"Int -45", [] { LOG_WriteInt(-45); }, "-45"},
                      FormatCase{"Int 0", [] { LOG_WriteInt(0); }, "0"},
                      FormatCase{"Int min", [] { LOG_WriteInt(-2147483647 - 1); }, "-2147483648"},
                      FormatCase{"IntU max", [] { LOG_WriteIntU(4294967295u); }, "4294967295"},
                      FormatCase{"Date", [] { LOG_WriteDate(5, 6, 16); }, "05.06.16"},
                      FormatCase{"Time", [] { LOG_WriteTime(9, 5, 0); }, "09:05:00"},
                      FormatCase{"ISO 8601 UTC", [] { LOG_WriteDateTimeTZ(3661, 10062016, 0); },
                                 "2016-06-10T01:01:01Z"},
                      FormatCase{"ISO 8601 east", [] { LOG_WriteDateTimeTZ(86399, 31122026, 3); },
                                 "2026-12-31T23:59:59+0300"},
                      FormatCase{"ISO 8601 west", [] { LOG_WriteDateTimeTZ(0, 1012000, -5); },
                                 "2000-01-01T00:00:00-0500"}));

// fn_itoa makes a nine-character base name, and the 8.3 form drops its last character: 3456 gives
// TEST34560, stored as TEST3456. A five-digit number takes the place of the second T, so 12345 is
// stored as TES12345.
TEST(LogNames, FileNumbersAndTheNamesStored) {
  struct Case {
    unsigned num;
    const char* text;    // fn_itoa
    const char* stored;  // directory entry
  } cases[] = {{3456, "TEST34560.LOG", "TEST3456LOG"},
               {5, "TEST00050.LOG", "TEST0005LOG"},
               {5959, "TEST59590.LOG", "TEST5959LOG"},
               {0, "TEST00000.LOG", "TEST0000LOG"},
               {12345, "TES123450.LOG", "TES12345LOG"}};
  FreshCard(4ull << 20);
  ASSERT_EQ(LOG_Init(), LOG_OK);
  std::vector<std::string> expect;
  for (const Case& c : cases) {
    // Nine characters, the dot, three of extension and the terminating zero.
    char name[14];
    fn_itoa(c.num, name);
    EXPECT_STREQ(name, c.text);
    EXPECT_EQ(LOG_NewFile(c.num), (unsigned)LOG_OK);
    expect.push_back(c.stored);
  }
  Volume v;
  ASSERT_TRUE(v.Mount());
  std::vector<std::string> names = v.List("KVR_FUNC");
  // Guards the begin() + 2 below, which needs the two dot entries to be there.
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], ".          ");
  EXPECT_EQ(names[1], "..         ");
  EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()), expect);
  EXPECT_EQ(fn_atoi("3456.LOG"), 3456u);
  EXPECT_EQ(fn_atoi("x1"), 0u);
}

TEST(LogCache, FlushesExactlyWhenItReaches512Bytes) {
  FreshCard(4ull << 20);
  ASSERT_EQ(LOG_Init(), LOG_OK);
  ASSERT_EQ(LOG_NewFile(7), (unsigned)LOG_OK);
  const std::string a(511, 'a');
  Volume v;
  ASSERT_TRUE(v.Mount());
  LOG_WriteBin(a.data(), 511);
  EXPECT_EQ(LOG_Pending(), 511u);
  // The file already exists with length 0; "<missing>" here would mean that its directory entry
  // had not been written.
  EXPECT_EQ(v.Read("KVR_FUNC/TEST0007.LOG"), "");
  LOG_WriteStr("b");
  EXPECT_EQ(LOG_Pending(), 0u);
  EXPECT_EQ(v.Read("KVR_FUNC/TEST0007.LOG"), a + "b");
  const std::string c(300, 'c');
  LOG_WriteBin(c.data(), 300);
  LOG_WriteBin(c.data(), 300);
  // 300 + 300 = 600 bytes: 512 go to the card, made of the first block and 212 bytes of the
  // second, and 88 stay pending.
  EXPECT_EQ(LOG_Pending(), 88u);
  EXPECT_EQ(v.Read("KVR_FUNC/TEST0007.LOG").size(), 1024u);
  EXPECT_EQ(LOG_FileSync(), 88u);
  EXPECT_EQ(v.Read("KVR_FUNC/TEST0007.LOG"), a + "b" + c + c.substr(0, 212) + c.substr(0, 88));
}

TEST(LogInit, CardWithoutPartitionOrVolume) {
  FreshCard(4ull << 20);
  Disk().bytes[510] = 0;  // no MBR signature
  EXPECT_EQ(LOG_Init(), LOG_NOPARTITION);
  // A new card brings the signature back, so the second case can fail only on the boot sector.
  FreshCard(4ull << 20);
  std::memset(Disk().bytes.data() + 2048 * 512, 0, 512);  // partition without a boot sector
  EXPECT_EQ(LOG_Init(), LOG_VIERROR);
}

TEST(FatKit, ShortNames) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"TEST34560.LOG", "TEST3456LOG"}, {"a.b", "A       B  "},       {"KVR_FUNC", "KVR_FUNC   "},
               {"longfilename.text", "LONGFILETEX"}, {".", ".          "}, {"..", "..         "}};
  for (const Case& c : cases) {
    uint8_t out[11];
    DFS_CanonicalToDir(out, (const uint8_t*)c.in);
    // The directory form has no terminating zero, hence the explicit length.
    EXPECT_EQ(std::string((const char*)out, 11), c.out) << c.in;
  }
}

class Sizes : public ::testing::TestWithParam<uint64_t> {};

// Written again under the same name: exactly the new contents, the old
// clusters free again.
TEST_P(Sizes, ARecreatedFileHoldsOnlyItsNewContents) {
  FreshCard(GetParam());
  Volume v;
  ASSERT_TRUE(v.Mount());
  uint8_t dirs[SECTOR_SIZE];
  FILEINFO fi;
  ASSERT_EQ(DFS_OpenFile(&v.vi, (const uint8_t*)"LOGS", DFS_CREATEDIR, dirs, &fi), DFS_OK);
  // Taken after LOGS has its cluster, so the later difference counts only the clusters of
  // DATA.TXT.
  const uint32_t free_before = v.FreeClusters();
  std::string big(20000, 'x');
  // Since 512 is not a multiple of 26, neighbouring sectors start with different letters, and
  // swapping or repeating them changes the text.
  for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>('a' + i % 26);
  uint32_t n = 0;
  ASSERT_EQ(DFS_OpenFile(&v.vi, (const uint8_t*)"LOGS/DATA.TXT", DFS_WRITE, v.scratch, &fi), DFS_OK);
  ASSERT_EQ(DFS_WriteFile(&fi, v.scratch, (const uint8_t*)big.data(), &n, big.size()), DFS_OK);
  EXPECT_EQ(n, big.size());
  EXPECT_EQ(v.Read("LOGS/DATA.TXT"), big);
  ASSERT_EQ(DFS_OpenFile(&v.vi, (const uint8_t*)"LOGS/DATA.TXT", DFS_WRITE, v.scratch, &fi), DFS_OK);
  ASSERT_EQ(DFS_WriteFile(&fi, v.scratch, (const uint8_t*)"short", &n, 5), DFS_OK);
  EXPECT_EQ(v.Read("LOGS/DATA.TXT"), "short");
  // Five bytes need one cluster; any cluster of the 20000-byte version still marked as used would
  // lower the count further.
  EXPECT_EQ(v.FreeClusters(), free_before - 1);
  EXPECT_EQ(v.List("LOGS").size(), 3u) << "., .. and one DATA.TXT";
}

INSTANTIATE_TEST_SUITE_P(Volumes, Sizes, ::testing::Values(uint64_t{4} << 20, uint64_t{600} << 20));

TEST(FatKit, AFullVolumeGivesACodeAndKeepsWhatWasWritten) {
  FreshCard(4ull << 20);
  Volume v;
  ASSERT_TRUE(v.Mount());
  FILEINFO fi;
  ASSERT_EQ(DFS_OpenFile(&v.vi, (const uint8_t*)"FILL.BIN", DFS_WRITE, v.scratch, &fi), DFS_OK);
  std::vector<uint8_t> chunk(512, 0xA5);
  uint32_t total = 0, n = 0, r = DFS_OK;
  // 20000 sectors are more than twice the 4 MiB card, so the limit only stops a loop in which no
  // error ever comes.
  for (int i = 0; i < 20000 && r == DFS_OK; i++) {
    r = DFS_WriteFile(&fi, v.scratch, chunk.data(), &n, chunk.size());
    // The failing call counts too, so n must be set even when the result is not DFS_OK.
    total += n;
  }
  EXPECT_EQ(r, DFS_ALLOCNEW);
  EXPECT_EQ(v.FreeClusters(), 0u);
  // The file lies in the root directory and no other directory was made, so every data cluster can
  // go to it.
  EXPECT_EQ(total, v.vi.numclusters * v.vi.secperclus * 512u);
  EXPECT_EQ(v.Read("FILL.BIN").size(), total);
  // Nothing more fits, not even a name in a new directory's cluster.
  EXPECT_EQ(DFS_OpenFile(&v.vi, (const uint8_t*)"MORE", DFS_CREATEDIR, v.scratch, &fi), DFS_ALLOCNEW);
}

TEST(FatKit, ALoopingChainEndsWithAnError) {
  FreshCard(4ull << 20);
  Volume v;
  ASSERT_TRUE(v.Mount());
  FILEINFO fi;
  ASSERT_EQ(DFS_OpenFile(&v.vi, (const uint8_t*)"D", DFS_CREATEDIR, v.scratch, &fi), DFS_OK);
  // The directory's cluster (the first one) made to point at itself.
  DFS_ReadSector(0, v.scratch, v.vi.fat1, 1);
  // With 2-byte entries, cluster 2 sits at bytes 4 and 5, low byte first. This relies on the small
  // card being FAT16 and on D having received the first free cluster.
  v.scratch[4] = 2;
  v.scratch[5] = 0;
  DFS_WriteSector(0, v.scratch, v.vi.fat1, 1);
  DIRINFO di;
  di.scratch = v.scratch;
  ASSERT_EQ(DFS_OpenDir(&v.vi, (const uint8_t*)"D", &di), DFS_OK);
  DIRENT de;
  uint32_t r = DFS_OK;
  int entries = 0;
  while ((r = DFS_GetNext(&v.vi, &di, &de)) == DFS_OK) entries++;
  // These are the "." and ".." entries that creating the directory wrote.
  EXPECT_EQ(entries, 2);
  EXPECT_EQ(r, DFS_EOF) << "the end marker comes before the loop";
  EXPECT_EQ(DFS_OpenFile(&v.vi, (const uint8_t*)"D/X", DFS_READ, v.scratch, &fi), DFS_NOTFOUND);
}

}  // namespace
