/*
 * Builds a blank partitioned FAT card, opens or creates the file that holds it, and moves single
 * 512-byte blocks in and out by position. Create has Format lay out the metadata in memory, writes
 * that to a side file, stretches it to full size and renames it into place; Open takes an existing
 * file after checking its kind and length. Both hand an open descriptor to the SdImage, which owns
 * it until the destructor closes it.
 */
#include "sd_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace board {

namespace {

constexpr uint32_t kPartitionStart = 2048;  // 1 MiB, as partitioning tools align

// Stores the low 16 bits, low byte first, and drops the rest, which Put32 relies on for its lower
// half. Going byte by byte also allows odd offsets such as 11 in the boot sector.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

struct Geometry {
  bool fat32;
  uint32_t sectors;  // of the volume
  uint32_t spc, reserved, root_entries, fat_sectors, clusters;
};

// FAT size from the published formula, for a given cluster size.
Geometry Plan(bool fat32, uint32_t sectors, uint32_t spc) {
  Geometry g{fat32, sectors, spc, fat32 ? 32u : 1u, fat32 ? 0u : 512u, 0, 0};
  const uint32_t root_sectors = g.root_entries * 32 / 512;
  const uint64_t tmp1 = uint64_t{sectors} - (g.reserved + root_sectors);
  // A FAT16 sector holds 256 entries and so maps 256 * spc sectors; the 2 covers both FAT copies.
  // FAT32 entries are twice as wide, hence the halving. A 64 MiB card has 129024 volume sectors at
  // spc 4: 128991 / 1026 rounds up to 126 FAT sectors, leaving (129024 - 285) / 4 = 32184
  // clusters.
  uint64_t tmp2 = 256ull * spc + 2;
  if (fat32) tmp2 /= 2;
  g.fat_sectors = static_cast<uint32_t>((tmp1 + tmp2 - 1) / tmp2);
  const uint64_t meta = g.reserved + 2ull * g.fat_sectors + root_sectors;
  // Zero clusters when the metadata alone fills the volume, as the unsigned subtraction would
  // wrap; Format then refuses the size.
  g.clusters = meta < sectors ? static_cast<uint32_t>((sectors - meta) / spc) : 0;
  return g;
}

uint32_t FirstSpc(bool fat32, uint64_t bytes) {
  const uint64_t mib = bytes >> 20;
  if (fat32) return mib <= 8192 ? 8 : mib <= 16384 ? 16 : mib <= 32768 ? 32 : 64;
  return mib <= 16 ? 2 : mib <= 128 ? 4 : mib <= 256 ? 8 : 16;
}

}  // namespace

bool SdImage::Format(std::string& bytes, uint64_t size, std::string& error) {
  if (size % kBlock != 0) {
    error = "SD image size " + std::to_string(size) + " is not a multiple of 512 bytes; give a size such as 64M";
    return false;
  }
  if (size < kMinSize) {
    error = "SD image size " + std::to_string(size) + " is too small for a FAT volume; give at least 4M";
    return false;
  }
  if (size > (2048ull << 30)) {
    error = "SD image size " + std::to_string(size) + " is past what an SD card holds; give at most 2048G";
    return false;
  }
  // The size checks above make this fit: at least 8192 sectors, so the subtraction stays positive,
  // and at most 2^32, so the result stays within 32 bits.
  const uint32_t vol = static_cast<uint32_t>(size / kBlock - kPartitionStart);
  const bool fat32 = size >= (512ull << 20);
  // Only a starting value. At 4 MiB, spc 2 gives 3043 clusters, under the 4085 FAT16 needs, so a
  // loop below drops to spc 1 and gets 6063. Drivers tell FAT16 from FAT32 by this count, so it
  // must agree with the type written.
  uint32_t spc = FirstSpc(fat32, size);
  Geometry g = Plan(fat32, vol, spc);
  // Keep the cluster count inside the type's range.
  while (!fat32 && g.clusters > 65524 && spc < 64) g = Plan(fat32, vol, spc *= 2);
  while (!fat32 && g.clusters < 4085 && spc > 1) g = Plan(fat32, vol, spc /= 2);
  while (fat32 && g.clusters < 65525 && spc > 1) g = Plan(fat32, vol, spc /= 2);
  if ((!fat32 && (g.clusters < 4085 || g.clusters > 65524)) || (fat32 && g.clusters < 65525)) {
    error = "SD image size " + std::to_string(size) + " does not fit a FAT volume; give a size such as 64M";
    return false;
  }
  // Only the metadata is written; the rest of the card reads as zeros.
  const uint64_t meta_end =
      kPartitionStart + uint64_t{g.reserved} + 2ull * g.fat_sectors + g.root_entries * 32 / 512 + (fat32 ? spc : 0);
  // The buffer ends with the metadata, 2333 sectors for 64 MiB; a caller must extend the file to
  // `size` itself. FAT32 adds one cluster for its root directory.
  bytes.assign(meta_end * kBlock, '\0');
  uint8_t* card = reinterpret_cast<uint8_t*>(bytes.data());

  uint8_t* mbr = card;
  uint8_t* e = mbr + 0x1BE;
  e[0] = 0x00;
  e[1] = 0xFE; e[2] = 0xFF; e[3] = 0xFF;  // CHS past 1024 cylinders: LBA only
  e[4] = fat32 ? 0x0C : 0x06;
  e[5] = 0xFE; e[6] = 0xFF; e[7] = 0xFF;
  Put32(e + 8, kPartitionStart);
  Put32(e + 12, vol);
  Put32(mbr + 440, 0x53444231);  // disk identifier
  mbr[510] = 0x55;
  mbr[511] = 0xAA;

  uint8_t* bs = card + uint64_t{kPartitionStart} * kBlock;
  bs[0] = 0xEB; bs[1] = fat32 ? 0x58 : 0x3C; bs[2] = 0x90;
  std::memcpy(bs + 3, "BOARDSIM", 8);
  Put16(bs + 11, 512);
  bs[13] = static_cast<uint8_t>(spc);
  Put16(bs + 14, g.reserved);
  bs[16] = 2;
  Put16(bs + 17, g.root_entries);
  // The 16-bit count stays zero when the 32-bit one is used, which tells a reader where to look.
  if (vol < 65536 && !fat32)
    Put16(bs + 19, vol);
  else
    Put32(bs + 32, vol);
  bs[21] = 0xF8;
  Put16(bs + 24, 63);
  Put16(bs + 26, 255);
  Put32(bs + 28, kPartitionStart);
  // The same trailing fields sit at 36 on FAT16 but at 64 on FAT32, after its extra entries.
  uint8_t* ext = bs + 36;
  if (fat32) {
    Put32(bs + 36, g.fat_sectors);
    Put32(bs + 44, 2);  // root directory cluster
    Put16(bs + 48, 1);  // FSInfo
    Put16(bs + 50, 6);  // backup boot sector
    ext = bs + 64;
  } else {
    Put16(bs + 22, g.fat_sectors);
  }
  ext[0] = 0x80;
  ext[2] = 0x29;
  Put32(ext + 3, 0x1986E1Au);
  std::memcpy(ext + 7, "NO NAME    ", 11);
  std::memcpy(ext + 18, fat32 ? "FAT32   " : "FAT16   ", 8);
  bs[510] = 0x55;
  bs[511] = 0xAA;
  if (fat32) {
    uint8_t* fsinfo = bs + 512;
    Put32(fsinfo, 0x41615252);
    Put32(fsinfo + 484, 0x61417272);
    // The root directory already takes cluster 2, so one cluster fewer is free and the search for
    // free ones starts at 3.
    Put32(fsinfo + 488, g.clusters - 1);
    Put32(fsinfo + 492, 3);
    Put32(fsinfo + 508, 0xAA550000);
    // Must follow the signature and FSInfo writes above, or the backup would be incomplete. It
    // fills sectors 6 and 7, within the 32 reserved ones.
    std::memcpy(bs + 6 * 512, bs, 1024);  // backup boot sector and FSInfo
  }
  for (int copy = 0; copy < 2; copy++) {
    // The copies lie back to back after the reserved sectors. Entries 0 and 1 are reserved, so
    // data clusters count from 2; the FAT16 root has its own area and needs no entry.
    uint8_t* fat = bs + (uint64_t{g.reserved} + static_cast<uint64_t>(copy) * g.fat_sectors) * kBlock;
    if (fat32) {
      Put32(fat, 0x0FFFFFF8);
      Put32(fat + 4, 0x0FFFFFFF);
      Put32(fat + 8, 0x0FFFFFFF);  // root directory: one cluster
    } else {
      Put16(fat, 0xFFF8);
      Put16(fat + 2, 0xFFFF);
    }
  }
  return true;
}

std::unique_ptr<SdImage> SdImage::Open(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open the SD image " + path + " for reading and writing (" + std::strerror(errno) +
            "); give a writable file or a new path";
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = "the SD image " + path + " is not a regular file; give an image file";
    return nullptr;
  }
  // Only the length is checked from here on, not whether the image holds a partition or a FAT.
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size % kBlock != 0 || size < kMinSize) {
    ::close(fd);
    error = "the SD image " + path + " has " + std::to_string(size) + " bytes: " +
            (size % kBlock ? "not a multiple of 512" : "below the 4M an image must hold") +
            "; give a raw card image of at least 4M (or a new path to create one)";
    return nullptr;
  }
  return std::unique_ptr<SdImage>(new SdImage(path, fd, size));
}

std::unique_ptr<SdImage> SdImage::Create(const std::string& path, uint64_t size, std::string& error) {
  std::string bytes;
  if (!Format(bytes, size, error)) return nullptr;
  const std::string aside = path + ".new";
  const int fd = ::open(aside.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  if (ok) ok = ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  // Growing the file supplies the zeros behind the metadata. The sync comes before the rename, so
  // the final name never refers to data not yet flushed; the descriptor stays valid across the
  // rename.
  if (ok) ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0 && ::fsync(fd) == 0;
  if (ok) ok = ::rename(aside.c_str(), path.c_str()) == 0;
  if (!ok) {
    // The message is built before the cleanup, since close and unlink may change errno.
    error = "cannot create the SD image " + path + " (" + std::strerror(errno) + "); give a path in a writable folder";
    if (fd >= 0) ::close(fd);
    ::unlink(aside.c_str());
    return nullptr;
  }
  return std::unique_ptr<SdImage>(new SdImage(path, fd, size));
}

SdImage::~SdImage() { ::close(fd_); }

// `out` must have room for 512 bytes. A block past the end or a short transfer returns false, here
// and in Write.
bool SdImage::Read(uint64_t block, uint8_t* out) const {
  if (block >= Blocks()) return false;
  return ::pread(fd_, out, kBlock, static_cast<off_t>(block * kBlock)) == kBlock;
}

bool SdImage::Write(uint64_t block, const uint8_t* data) {
  if (block >= Blocks()) return false;
  return ::pwrite(fd_, data, kBlock, static_cast<off_t>(block * kBlock)) == kBlock;
}

uint64_t ParseByteSize(const std::string& text) {
  size_t pos = 0;
  uint64_t v = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // Leaves room for the largest next digit, so v * 10 + 9 cannot overflow.
    if (v > (UINT64_MAX - 9) / 10) return 0;
    v = v * 10 + static_cast<uint64_t>(text[pos++] - '0');
  }
  if (pos == 0) return 0;
  const std::string unit = text.substr(pos);
  unsigned shift;
  if (unit.empty() || unit == "B")
    shift = 0;
  else if (unit == "K" || unit == "KiB")
    shift = 10;
  else if (unit == "M" || unit == "MiB")
    shift = 20;
  else if (unit == "G" || unit == "GiB")
    shift = 30;
  else
    return 0;
  // Refuses a value whose high bits the shift would lose. "64M" gives 64 << 20 = 67108864; units
  // are case-sensitive, so "64m" gives 0.
  if (shift && v > (UINT64_MAX >> shift)) return 0;
  return v << shift;
}

}  // namespace board
