// The FAT kit and the log module on card images in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dosfs.h"
#include "fat_reader.h"
#include "firmware_stubs.h"
#include "log.h"
#include "memory_disk.h"
#include "models/sd_image.h"
#include "sdcard.h"
#include "test_file.h"

namespace {

using fattest::Disk;

// Runs the kit and the log module on a card image held in the shared Disk(), which each card-based
// test replaces before it starts. Results are read back in two ways: Volume goes through the kit's
// own calls, while RawFat decodes the image bytes without the kit. Tests of the log module call
// LOG_Init() before LOG_NewFile(), and written text reaches the card only when 512 bytes have
// gathered or LOG_FileSync() runs. The file-making tests go through SD_Make_File_At() after a
// LOG_Init() that mounts the card again.
void FreshCard(uint64_t size) {
  auto& d = Disk();
  d = fattest::MemoryDisk{};
  std::string error;
  ASSERT_TRUE(board::SdImage::Format(d.bytes, size, error)) << error;
  d.size = size;
}

struct Volume {
  // Shared by every kit call made through this struct, so its contents last only until the next
  // one.
  uint8_t scratch[SECTOR_SIZE];
  VOLINFO vi;
  bool Mount() {
    const uint32_t start = DFS_GetPtnStart(0, scratch, 0, nullptr, nullptr, nullptr);
    return start != DFS_ERRMISC && DFS_GetVolInfo(0, scratch, start, &vi) == DFS_OK;
  }
  // The file's contents, or "<error>".
  std::string Read(const char* path) {
    FILEINFO fi;
    // Any failure to open gives this text, not only an absent file.
    if (DFS_OpenFile(&vi, (const uint8_t*)path, DFS_READ, scratch, &fi) != DFS_OK) return "<missing>";
    std::string out(fi.filelen, '\0');
    uint32_t n = 0;
    // An empty file skips the read and comes back as an empty string.
    if (fi.filelen && DFS_ReadFile(&fi, scratch, (uint8_t*)out.data(), &n, fi.filelen) != DFS_OK) return "<error>";
    out.resize(n);
    return out;
  }
  std::vector<std::string> List(const char* dir) {
    DIRINFO di;
    // The kit reads directory sectors into this buffer, so it must be set before DFS_OpenDir.
    di.scratch = scratch;
    std::vector<std::string> names;
    if (DFS_OpenDir(&vi, (const uint8_t*)dir, &di) != DFS_OK) return {"<no dir>"};
    DIRENT de;
    while (DFS_GetNext(&vi, &di, &de) == DFS_OK) names.emplace_back((const char*)de.name, 11);
    return names;
  }
  uint32_t FreeClusters() {
    uint32_t n = 0;
    for (uint32_t c = 2; c < vi.numclusters + 2; c++) {
      // Entries are taken as two bytes on FAT16 and four otherwise, which limits this count to
      // FAT16 and FAT32 volumes. Both widths divide 512, so an entry never crosses a sector
      // boundary.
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
  FreshCard(4ull << 20);
  // EXPECT is used because googletest's ASSERT macros return without a value and cannot stand in a
  // function that returns a string.
  EXPECT_EQ(LOG_Init(), LOG_OK);
  EXPECT_EQ(LOG_NewFile(1), (unsigned)LOG_OK);
  write();
  // The texts are far shorter than 512 bytes and would otherwise still be in the cache when the
  // file is read.
  LOG_FileSync();
  Volume v;
  EXPECT_TRUE(v.Mount());
  return v.Read("KVR_FUNC/TEST0001.LOG");
}

struct FormatCase {
  const char* what;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*write)();
  const char* text;
};
// Googletest finds this by argument type, and shows the case's label in messages instead of its
// raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.what; }

class Formatters : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formatters, WriteTheirText) { EXPECT_EQ(Logged(GetParam().write), GetParam().text); }

// The second argument of IntF is the number of digits after the point: 12345 with 2 gives 123.45,
// and 5 is filled up to 0.05. Zero has a form of its own, 0.0 whatever the digit count, and zero
// digits still leave the point. Dates are day, month and year in one decimal number; 1 January
// 2000 is 1012000, since a leading zero would make the literal octal. Times are seconds of the
// day: 3661 is 01:01:01. The smallest int is written as a difference because 2147483648 does not
// fit an int.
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

TEST(LogNames, FileNumbersAndTheNamesStored) {
  struct Case {
    unsigned num;
    // The number is padded to four digits and followed by a 0. The kit keeps eight characters of
    // the base name, which drops that 0: TEST34560 is stored as TEST3456. A fifth digit displaces
    // the last letter of the prefix instead.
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
    // Nine characters of base name, four of extension with its dot, and the terminating zero fill
    // this exactly.
    char name[14];
    fn_itoa(c.num, name);
    EXPECT_STREQ(name, c.text);
    EXPECT_EQ(LOG_NewFile(c.num), (unsigned)LOG_OK);
    expect.push_back(c.stored);
  }
  Volume v;
  ASSERT_TRUE(v.Mount());
  std::vector<std::string> names = v.List("KVR_FUNC");
  // Must stop the test here, as begin() + 2 below is invalid on a shorter list.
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
  // Mounted once before the writes; Read() opens the file anew each time and so picks up its
  // current length from the directory entry.
  Volume v;
  ASSERT_TRUE(v.Mount());
  LOG_WriteBin(a.data(), 511);
  EXPECT_EQ(LOG_Pending(), 511u);
  // One byte short of a sector, the text is still in the cache and the file on the card is empty.
  EXPECT_EQ(v.Read("KVR_FUNC/TEST0007.LOG"), "");
  LOG_WriteStr("b");
  EXPECT_EQ(LOG_Pending(), 0u);
  EXPECT_EQ(v.Read("KVR_FUNC/TEST0007.LOG"), a + "b");
  const std::string c(300, 'c');
  LOG_WriteBin(c.data(), 300);
  LOG_WriteBin(c.data(), 300);
  // 600 bytes entered an empty cache: 512 went to the card and 88 stayed, which makes the file
  // 1024 bytes long.
  EXPECT_EQ(LOG_Pending(), 88u);
  EXPECT_EQ(v.Read("KVR_FUNC/TEST0007.LOG").size(), 1024u);
  EXPECT_EQ(LOG_FileSync(), 88u);
  // The second block of 300 is split by the flush: its first 212 bytes complete the sector and the
  // last 88 come with the sync, 1112 bytes in all.
  EXPECT_EQ(v.Read("KVR_FUNC/TEST0007.LOG"), a + "b" + c + c.substr(0, 212) + c.substr(0, 88));
}

TEST(LogInit, CardWithoutPartitionOrVolume) {
  FreshCard(4ull << 20);
  Disk().bytes[510] = 0;  // no MBR signature
  EXPECT_EQ(LOG_Init(), LOG_NOPARTITION);
  FreshCard(4ull << 20);
  // The partition table stays valid, so the failure comes from the volume and gives the other
  // code.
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

// The parameter is the card size in bytes.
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
  // Counted after LOGS has taken its cluster, so the later difference belongs to the file alone.
  const uint32_t free_before = v.FreeClusters();
  std::string big(20000, 'x');
  // 512 is not a multiple of 26, so neighbouring sectors start with different letters and a
  // swapped or repeated one shows in the comparison.
  for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>('a' + i % 26);
  uint32_t n = 0;
  ASSERT_EQ(DFS_OpenFile(&v.vi, (const uint8_t*)"LOGS/DATA.TXT", DFS_WRITE, v.scratch, &fi), DFS_OK);
  ASSERT_EQ(DFS_WriteFile(&fi, v.scratch, (const uint8_t*)big.data(), &n, big.size()), DFS_OK);
  EXPECT_EQ(n, big.size());
  EXPECT_EQ(v.Read("LOGS/DATA.TXT"), big);
  // Opening for writing cuts the existing file to length 0, which must release the clusters of the
  // 20000 bytes.
  ASSERT_EQ(DFS_OpenFile(&v.vi, (const uint8_t*)"LOGS/DATA.TXT", DFS_WRITE, v.scratch, &fi), DFS_OK);
  ASSERT_EQ(DFS_WriteFile(&fi, v.scratch, (const uint8_t*)"short", &n, 5), DFS_OK);
  EXPECT_EQ(v.Read("LOGS/DATA.TXT"), "short");
  // Five bytes occupy one cluster; a larger loss would mean that old clusters were not given back.
  EXPECT_EQ(v.FreeClusters(), free_before - 1);
  EXPECT_EQ(v.List("LOGS").size(), 3u) << "., .. and one DATA.TXT";
}

// The smaller size gives a FAT16 volume and the larger one FAT32, so both entry widths are
// exercised.
INSTANTIATE_TEST_SUITE_P(Volumes, Sizes, ::testing::Values(uint64_t{4} << 20, uint64_t{600} << 20));

TEST(FatKit, AFullVolumeGivesACodeAndKeepsWhatWasWritten) {
  FreshCard(4ull << 20);
  Volume v;
  ASSERT_TRUE(v.Mount());
  FILEINFO fi;
  ASSERT_EQ(DFS_OpenFile(&v.vi, (const uint8_t*)"FILL.BIN", DFS_WRITE, v.scratch, &fi), DFS_OK);
  std::vector<uint8_t> chunk(512, 0xA5);
  uint32_t total = 0, n = 0, r = DFS_OK;
  // 20000 chunks of 512 bytes are more than twice the card, so the loop ends by the result code
  // and not by its count. The limit only guards against a kit that never reports a full volume.
  for (int i = 0; i < 20000 && r == DFS_OK; i++) {
    r = DFS_WriteFile(&fi, v.scratch, chunk.data(), &n, chunk.size());
    // Added for the failing call too, since it reports the bytes it managed to write.
    total += n;
  }
  EXPECT_EQ(r, DFS_ALLOCNEW);
  EXPECT_EQ(v.FreeClusters(), 0u);
  // The file can take every cluster because its name goes into the fixed root directory, which
  // uses none.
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
  // Entry 2 of a FAT16 table is bytes 4 and 5, low byte first. Only the first FAT is changed.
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
  // The two entries are "." and ".."; the unused entry after them ends the listing.
  EXPECT_EQ(entries, 2);
  EXPECT_EQ(r, DFS_EOF) << "the end marker comes before the loop";
  // Looking up an absent name scans the same directory and must end there as well.
  EXPECT_EQ(DFS_OpenFile(&v.vi, (const uint8_t*)"D/X", DFS_READ, v.scratch, &fi), DFS_NOTFOUND);
}

// --- the kit judged by a reader of its own ---------------------------------

fattest::RawFat::Sector DiskSector(uint64_t sector) {
  fattest::RawFat::Sector out{};
  const auto& bytes = Disk().bytes;
  const uint64_t off = sector * 512;
  // The image may store only the front part of the card; sectors beyond it read as zeros, and a
  // partly stored one is filled up with zeros.
  if (off < bytes.size()) std::memcpy(out.data(), bytes.data() + off, std::min<uint64_t>(512, bytes.size() - off));
  return out;
}

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// A 4 MiB card with a 2 MiB FAT12 volume from 1 MiB (4 KiB clusters, 507 of
// them), as a small camera card comes formatted.
void FreshFat12Card() {
  auto& d = Disk();
  d = fattest::MemoryDisk{};
  // The card's nominal size, larger than the bytes stored below.
  d.size = 4ull << 20;
  // The gap before the partition, the boot sector, two FATs of two sectors and 32 root sectors:
  // 2085 in all. The data clusters begin right after them.
  d.bytes.assign((2048 + 1 + 2 * 2 + 32) * 512, '\0');
  uint8_t* card = reinterpret_cast<uint8_t*>(d.bytes.data());
  uint8_t* e = card + 0x1BE;
  e[4] = 0x01;
  Put16(e + 8, 2048);
  // 4096 sectors make up the 2 MiB.
  Put16(e + 12, 4096);
  card[510] = 0x55;
  card[511] = 0xAA;
  uint8_t* bs = card + 2048 * 512;
  bs[0] = 0xEB;
  bs[1] = 0x3C;
  bs[2] = 0x90;
  std::memcpy(bs + 3, "MSWIN4.1", 8);
  Put16(bs + 11, 512);
  bs[13] = 8;         // sectors a cluster
  Put16(bs + 14, 1);  // reserved
  bs[16] = 2;
  Put16(bs + 17, 512);  // root entries
  Put16(bs + 19, 4096);
  bs[21] = 0xF8;
  // 509 entries of 12 bits, the two reserved ones included, take 764 bytes and so need two
  // sectors.
  Put16(bs + 22, 2);  // sectors a FAT
  bs[38] = 0x29;
  // Eleven characters of label followed by eight of type text.
  std::memcpy(bs + 43, "NO NAME    FAT12   ", 19);
  bs[510] = 0x55;
  bs[511] = 0xAA;
  for (int copy = 0; copy < 2; copy++) {
    // Sector 0 of the volume is the boot sector, which puts the copies at sectors 1 and 3.
    uint8_t* fat = bs + (1 + copy * 2) * 512;
    // These three bytes are entries 0 and 1, 0xFF8 and 0xFFF. The low byte of entry 0 must equal
    // the media byte in the boot sector, or RawFat::Check() reports it.
    fat[0] = 0xF8;
    fat[1] = 0xFF;
    fat[2] = 0xFF;
  }
}

struct CardKind {
  const char* name;
  // Replaces the shared Disk(), so it must run before a reader is mounted.
  void (*make)();
  fattest::RawFat::Type type;
};
void PrintTo(const CardKind& c, std::ostream* os) { *os << c.name; }

class OwnReader : public ::testing::TestWithParam<CardKind> {};

// Test files, one made again under its name, and a file over many clusters
// written 500 bytes at a time: after each kit call every FAT copy is equal,
// every chain ends as the FAT type defines, and each file holds exactly the
// bytes a reader expects.
TEST_P(OwnReader, FatCopiesChainEndsAndTheTestFilesBytes) {
  GetParam().make();
  // Keeps only the layout and fetches sectors on each call, so this one mount serves the whole
  // test.
  fattest::RawFat raw(DiskSector);
  ASSERT_TRUE(raw.Mount()) << raw.error();
  ASSERT_EQ(raw.type(), GetParam().type);
  const fattest::Samples a = fattest::SomeSamples(0), b = fattest::SomeSamples(7);
  // The file name takes minutes and seconds: 12:34:56 gives TEST3456 and 23:59:59 gives TEST5959.
  const TTime t1{16, 6, 10, 12, 34, 56, 0}, t2{16, 6, 10, 23, 59, 59, 0};
  // The samples are passed by value, so a and b stay unchanged for the expected texts.
  auto make = [](const TTime& t, fattest::Samples s) {
    EXPECT_EQ(LOG_Init(), LOG_OK);
    return SD_Make_File_At(&t, s.time, s.temp, s.pres);
  };
  EXPECT_EQ(make(t1, a), 1);
  EXPECT_EQ(raw.Check(), "");
  EXPECT_EQ(make(t2, b), 1);
  EXPECT_EQ(raw.Check(), "");
  // Both files are expected to hold the samples of b afterwards; anything left of a would show as
  // a difference.
  EXPECT_EQ(make(t1, b), 1) << "the first name again, other samples";
  EXPECT_EQ(raw.Check(), "");
  for (const auto& [path, text] : {std::pair{"KVR_FUNC/TEST3456.LOG", fattest::Expected(t1, b)},
                                   std::pair{"KVR_FUNC/TEST5959.LOG", fattest::Expected(t2, b)}}) {
    const auto entry = raw.Find(path);
    ASSERT_TRUE(entry) << path;
    EXPECT_EQ(raw.Contents(*entry), text) << path;
  }
  ASSERT_EQ(LOG_Init(), LOG_OK);
  ASSERT_EQ(LOG_NewFile(42), (unsigned)LOG_OK);
  std::string all;
  for (int i = 0; i < 40; i++) {
    std::string chunk(500, static_cast<char>('A' + i % 26));
    // Letter and digit together repeat only after 130 chunks, so each of the 40 is distinct and an
    // exchanged one is noticed.
    chunk[0] = static_cast<char>('0' + i % 10);
    LOG_WriteBin(chunk.data(), chunk.size());
    all += chunk;
    // Without a flush the cache holds at least the 500 bytes just written; after one it holds 12
    // fewer than before the write, at most 499. The condition is therefore true exactly when a
    // sector went out.
    if (LOG_Pending() < 500) {
      ASSERT_EQ(raw.Check(), "") << "after the flush in write " << i;
    }
  }
  // 40 chunks are 20000 bytes, or 39 full sectors and 32 bytes, which only the sync writes.
  LOG_FileSync();
  EXPECT_EQ(raw.Check(), "");
  const auto big = raw.Find("KVR_FUNC/TEST0042.LOG");
  ASSERT_TRUE(big);
  EXPECT_EQ(raw.Contents(*big), all);
}

// The type in each row is checked against what the reader derives from the cluster count, so a
// change of card size that shifts the type fails at once.
INSTANTIATE_TEST_SUITE_P(Cards, OwnReader,
                         ::testing::Values(CardKind{"fat12", FreshFat12Card, fattest::RawFat::kFat12},
                                           CardKind{"fat16", [] { FreshCard(64ull << 20); }, fattest::RawFat::kFat16},
                                           CardKind{"fat32", [] { FreshCard(600ull << 20); }, fattest::RawFat::kFat32}));

uint32_t FsInfoWord(uint32_t sector, unsigned offset) {
  const auto s = DiskSector(sector);
  return s[offset] | s[offset + 1] << 8 | s[offset + 2] << 16 | uint32_t{s[offset + 3]} << 24;
}

void SetFsInfoHint(uint32_t sector, uint32_t hint) {
  // Writes straight into the stored bytes, so the sector must lie within them. Offset 492 is the
  // next-free hint and 488 the free count.
  uint8_t* p = reinterpret_cast<uint8_t*>(Disk().bytes.data()) + uint64_t{sector} * 512 + 492;
  Put16(p, hint);
  Put16(p + 2, hint >> 16);
}

// FAT32: the search for free clusters starts at FSInfo's next-free hint,
// and the hint written back after each file is where the next mount goes
// on; a hint that names no cluster of the volume starts at the beginning.
TEST(FatKit, Fat32FreeClustersFromTheFsInfoHint) {
  struct Case {
    uint32_t hint;
    uint32_t dir_cluster;  // where KVR_FUNC goes
  } cases[] = {{50000, 50000}, {3, 3}, {0xFFFFFFFF, 3}, {0, 3}, {9000000, 3}};
  for (const Case& c : cases) {
    FreshCard(600ull << 20);
    fattest::RawFat raw(DiskSector);
    ASSERT_TRUE(raw.Mount());
    const uint32_t fsinfo = raw.fsinfo_sector();
    SetFsInfoHint(fsinfo, c.hint);
    fattest::Samples s = fattest::SomeSamples(1);
    const TTime t{16, 6, 10, 12, 0, 1, 0};
    ASSERT_EQ(LOG_Init(), LOG_OK);
    ASSERT_EQ(SD_Make_File_At(&t, s.time, s.temp, s.pres), 1);
    const auto dir = raw.Find("KVR_FUNC"), first = raw.Find("KVR_FUNC/TEST0001.LOG");
    ASSERT_TRUE(dir && first);
    EXPECT_EQ(dir->cluster, c.dir_cluster) << "hint " << c.hint;
    EXPECT_EQ(first->cluster, c.dir_cluster + 1) << "hint " << c.hint;
    // The directory and the file took one cluster each, which moves the hint on by two.
    EXPECT_EQ(FsInfoWord(fsinfo, 492), c.dir_cluster + 2) << "the hint follows the allocation";
    EXPECT_EQ(FsInfoWord(fsinfo, 488), 0xFFFFFFFFu) << "the free count is marked unknown";
    // Mounted again (as each test file does): the next file goes on from the hint.
    const TTime t2{16, 6, 10, 12, 0, 2, 0};
    ASSERT_EQ(LOG_Init(), LOG_OK);
    ASSERT_EQ(SD_Make_File_At(&t2, s.time, s.temp, s.pres), 1);
    const auto second = raw.Find("KVR_FUNC/TEST0002.LOG");
    ASSERT_TRUE(second);
    // KVR_FUNC exists by now, so the second file needs just one new cluster, the one the hint
    // names.
    EXPECT_EQ(second->cluster, c.dir_cluster + 2) << "hint " << c.hint;
    EXPECT_EQ(FsInfoWord(fsinfo, 492), c.dir_cluster + 3);
    EXPECT_EQ(raw.Check(), "");
  }
}

// A file made while the sampler is part-way through a series: its first
// slots hold the new series, the rest what the buffers held from the last
// one. Across 21:01:00 that shows the sample taken at that second as
// 21:1:0 (plain numbers, no padding), among samples of the earlier series.
TEST(TestFile, MidSeriesSlotsKeepTheLastSeries) {
  FreshCard(64ull << 20);
  fattest::FakeBoard& fake = fattest::Fake();
  // The fake board is shared like the disk; resetting it starts the tick from zero.
  fake = fattest::FakeBoard{};
  // The same buffers serve both series, which is what lets old samples remain in the later slots.
  unsigned int times[10] = {};
  unsigned short temps[10] = {}, press[10] = {};
  auto run_until = [&](uint32_t end) {
    // Continues from the current tick, so the second call goes on where the first stopped.
    for (; fake.tick < end; fake.tick += 10) {
      fake.SetClock(21, 0, 55, fake.tick / 1000);
      log_loop(times, temps, press);
    }
  };
  clear_log_loop();
  run_until(12000);  // a whole series: 21:00:56 .. 21:01:05
  clear_log_loop();
  run_until(16500);  // four samples of the next: 21:01:08 .. 21:01:11
  ASSERT_EQ(LOG_Init(), LOG_OK);
  ASSERT_EQ(SD_Make_File_At(&fake.time, times, temps, press), 1);
  std::string samples;
  // Slots 0 to 3 hold the new series. Slots 4 to 9 still hold the fifth to tenth samples of the
  // first, which began at 21:00:56 and so reached 21:01:00 in slot 4.
  for (unsigned hms : {210108u, 210109u, 210110u, 210111u, 210100u, 210101u, 210102u, 210103u, 210104u, 210105u})
    samples += fattest::SampleLine(hms, 25123, 760);
  fattest::RawFat raw(DiskSector);
  ASSERT_TRUE(raw.Mount());
  // The clock was last set at tick 16490, 16 seconds after 21:00:55, and 21:01:11 gives the name
  // TEST0111.
  const auto file = raw.Find("KVR_FUNC/TEST0111.LOG");
  ASSERT_TRUE(file);
  EXPECT_EQ(raw.Contents(*file), "-------TEST FILE--------\r\nDate:10.6.16\r\nTime(ds1339)   Temper.  Pressure\r\n" +
                                     samples + "----------End----------\r\n");
}

}  // namespace
