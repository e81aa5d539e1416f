// A FAT12/16/32 reader of its own for the tests, written from the published
// format and sharing nothing with the kit: it judges what the kit wrote
// without reading it back through the kit. Check() finds what fsck.fat
// would: FAT copies that differ, chains that leave the volume, loop, share
// a cluster or end in anything but an end-of-chain mark, a file whose
// chain is not as long as its size, a changed media entry.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fattest {

// Decodes the first partition's volume from raw sectors and judges its structure. Mount() must
// succeed first: it turns the partition table and boot sector into the layout numbers that the
// other calls compute with. Chain() follows links through Fat(), and List(), Contents() and Walk()
// build on it, with Find() going through List(). Nothing read from the medium is cached except
// that layout, so one mounted reader sees each later change on the card. A broken chain is
// recorded in problem_, where the first message stays until Check() clears it.
class RawFat {
 public:
  using Sector = std::array<uint8_t, 512>;
  using ReadFn = std::function<Sector(uint64_t sector)>;
  enum Type { kFat12 = 12, kFat16 = 16, kFat32 = 32 };
  struct Entry {
    // Padded with spaces and without a dot, which is why Find() compares it with Name11() of the
    // path part.
    std::string name;  // 11 bytes as stored
    uint8_t attr;
    uint32_t cluster, size;
  };

  explicit RawFat(ReadFn read) : read_(std::move(read)) {}

  // The first MBR partition's volume; false with error() set.
  bool Mount() {
    const Sector mbr = read_(0);
    if (mbr[510] != 0x55 || mbr[511] != 0xAA) return Fail("no MBR signature");
    // The first partition entry lies at 0x1BE and its start sector 8 bytes into it.
    start_ = U32(&mbr[0x1BE + 8]);
    const Sector bs = read_(start_);
    if (U16(&bs[11]) != 512) return Fail("sector size is not 512");
    spc_ = bs[13];
    reserved_ = U16(&bs[14]);
    nfats_ = bs[16];
    root_entries_ = U16(&bs[17]);
    // A zero 16-bit sector count means the volume's count is in the 32-bit field; the FAT size
    // below follows the same rule.
    const uint32_t total = U16(&bs[19]) ? U16(&bs[19]) : U32(&bs[32]);
    fatsz_ = U16(&bs[22]) ? U16(&bs[22]) : U32(&bs[36]);
    if (spc_ == 0 || nfats_ == 0 || fatsz_ == 0) return Fail("not a FAT boot sector");
    // Rounded up to whole sectors: 512 entries of 32 bytes give 32. FAT32 has no fixed root, and
    // its entry count of 0 gives 0 here.
    const uint32_t root_secs = (root_entries_ * 32 + 511) / 512;
    data_ = start_ + reserved_ + nfats_ * fatsz_ + root_secs;
    // For example, 4096 sectors less 1 reserved, 2 FATs of 2 and 32 root sectors leave 4059, which
    // is 507 whole clusters of 8.
    clusters_ = (total - (reserved_ + nfats_ * fatsz_ + root_secs)) / spc_;
    // The cluster count alone decides the type; the type text in the boot sector is not consulted.
    type_ = clusters_ < 4085 ? kFat12 : clusters_ < 65525 ? kFat16 : kFat32;
    root_ = type_ == kFat32 ? U32(&bs[44]) : 0;
    media_ = bs[21];
    fsinfo_ = type_ == kFat32 ? start_ + U16(&bs[48]) : 0;
    return true;
  }
  const std::string& error() const { return error_; }
  Type type() const { return type_; }
  uint32_t clusters() const { return clusters_; }
  uint32_t fsinfo_sector() const { return fsinfo_; }

  // Entry c of FAT copy `copy` (FAT32: the low 28 bits).
  uint32_t Fat(unsigned copy, uint32_t c) const {
    const uint64_t base = uint64_t{start_} + reserved_ + uint64_t{copy} * fatsz_;
    auto byte = [&](uint64_t off) { return read_(base + off / 512)[off % 512]; };
    if (type_ == kFat12) {
      // A FAT12 entry takes one and a half bytes: an even entry is the low 12 bits of the pair, an
      // odd one the high 12. Entry 341 starts at byte 511 and ends in the next sector, which works
      // because byte() finds the sector for each byte separately.
      const uint64_t off = c + c / 2;
      const uint32_t v = byte(off) | byte(off + 1) << 8;
      return (c & 1) ? v >> 4 : v & 0xFFF;
    }
    if (type_ == kFat16) return byte(c * 2ull) | byte(c * 2ull + 1) << 8;
    const uint64_t off = c * 4ull;
    return (byte(off) | byte(off + 1) << 8 | byte(off + 2) << 16 | uint32_t{byte(off + 3)} << 24) & 0x0FFFFFFF;
  }
  bool EndOfChain(uint32_t v) const {
    return v >= (type_ == kFat12 ? 0xFF8u : type_ == kFat16 ? 0xFFF8u : 0x0FFFFFF8u);
  }

  // The entries of directory `cluster` (0: the root), "." and ".." included,
  // long-name, deleted and label entries left out.
  std::vector<Entry> List(uint32_t cluster) {
    std::vector<Entry> out;
    std::vector<uint64_t> sectors;
    if (cluster == 0 && type_ != kFat32) {
      for (uint32_t i = 0; i < (root_entries_ * 32 + 511) / 512; i++)
        sectors.push_back(uint64_t{start_} + reserved_ + nfats_ * fatsz_ + i);
    } else {
      std::vector<uint32_t> chain;
      // A broken chain yields an empty list, so Find() reports such a directory's files as
      // missing.
      if (!Chain(cluster == 0 ? root_ : cluster, &chain)) return out;
      for (uint32_t c : chain)
        for (uint32_t s = 0; s < spc_; s++) sectors.push_back(ClusterSector(c) + s);
    }
    for (uint64_t s : sectors) {
      const Sector sec = read_(s);
      for (int i = 0; i < 16; i++) {
        const uint8_t* d = &sec[i * 32];
        // A zero first byte marks the end of the directory; whatever follows is not an entry.
        if (d[0] == 0) return out;
        if (d[0] == 0xE5 || (d[11] & 0x0F) == 0x0F || (d[11] & 0x08)) continue;
        uint32_t c = U16(d + 26);
        // Only FAT32 keeps the upper half of the cluster number in bytes 20 and 21.
        if (type_ == kFat32) c |= uint32_t{U16(d + 20)} << 16;
        out.push_back(Entry{std::string(reinterpret_cast<const char*>(d), 11), d[11], c, U32(d + 28)});
      }
    }
    return out;
  }

  // "DIR/NAME.EXT" (8.3 names, upper case).
  std::optional<Entry> Find(const std::string& path) {
    uint32_t dir = 0;
    size_t pos = 0;
    for (;;) {
      const size_t slash = path.find('/', pos);
      const std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
      std::optional<Entry> hit;
      for (const Entry& e : List(dir))
        if (e.name == Name11(part)) hit = e;
      if (!hit || slash == std::string::npos) return hit;
      dir = hit->cluster;
      pos = slash + 1;
    }
  }

  // The file's bytes by its chain, or nullopt when the chain is broken.
  std::optional<std::string> Contents(const Entry& e) {
    std::vector<uint32_t> chain;
    // An empty file owns no cluster, and following cluster 0 would count as a broken chain.
    if (e.size == 0) return std::string();
    if (!Chain(e.cluster, &chain)) return std::nullopt;
    std::string out;
    for (uint32_t c : chain)
      for (uint32_t s = 0; s < spc_ && out.size() < e.size; s++) {
        const Sector sec = read_(ClusterSector(c) + s);
        out.append(reinterpret_cast<const char*>(sec.data()), std::min<size_t>(512, e.size - out.size()));
      }
    return out;
  }

  // Everything fsck.fat checks of the FATs and chains; "" when clean.
  std::string Check() {
    const uint64_t fat0 = uint64_t{start_} + reserved_;
    // Compared first, because the chain checks below read copy 0 only.
    for (unsigned copy = 1; copy < nfats_; copy++)
      for (uint32_t s = 0; s < fatsz_; s++)
        if (read_(fat0 + uint64_t{copy} * fatsz_ + s) != read_(fat0 + s))
          return "FAT copy " + std::to_string(copy) + " differs from the first in its sector " + std::to_string(s);
    // Entry 0 holds the media byte with all higher bits set: 0xF8 becomes 0xFF8, 0xFFF8 or
    // 0x0FFFFFF8.
    const uint32_t media = type_ == kFat12 ? 0xF00u | media_ : type_ == kFat16 ? 0xFF00u | media_ : 0x0FFFFF00u | media_;
    if (Fat(0, 0) != media) return "FAT entry 0 is not the media byte";
    owned_.clear();
    problem_.clear();
    Walk(0, 0);
    return problem_;
  }

 private:
  static uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
  static uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
  bool Fail(const std::string& why) {
    error_ = why;
    return false;
  }
  // Data clusters are numbered from 2. A smaller c would wrap around, so callers pass only numbers
  // that Chain() has accepted.
  uint64_t ClusterSector(uint32_t c) const { return data_ + uint64_t{c - 2} * spc_; }
  static std::string Name11(const std::string& name) {
    std::string out(11, ' ');
    const size_t dot = name.find('.');
    for (size_t i = 0; i < std::min<size_t>(8, dot == std::string::npos ? name.size() : dot); i++) out[i] = name[i];
    if (dot != std::string::npos)
      for (size_t i = 0; i < 3 && dot + 1 + i < name.size(); i++) out[8 + i] = name[dot + 1 + i];
    return out;
  }
  // The chain from `first`: every link inside the volume, no loop, ending
  // in an end-of-chain mark.
  bool Chain(uint32_t first, std::vector<uint32_t>* out) {
    uint32_t c = first;
    for (;;) {
      if (c < 2 || c > clusters_ + 1) return Problem("chain leaves the volume at " + std::to_string(c));
      // A chain without repeats has at most clusters_ links, so a longer one must have come back
      // to a cluster. The count relies on the caller passing an empty vector.
      if (out->size() > clusters_) return Problem("chain loops");
      out->push_back(c);
      const uint32_t next = Fat(0, c);
      if (EndOfChain(next)) return true;
      if (next == 0) return Problem("chain runs into free cluster after " + std::to_string(c));
      // End-of-chain marks have returned above, which leaves 0xFF0 to 0xFF7 on FAT12 and their
      // wider counterparts.
      if (type_ == kFat12 ? next >= 0xFF0 : type_ == kFat16 ? next >= 0xFFF0 : next >= 0x0FFFFFF0)
        return Problem("chain ends in the reserved value " + std::to_string(next) + " (not end-of-chain)");
      c = next;
    }
  }
  bool Problem(const std::string& why) {
    // Later problems are often consequences of the first, so only that one is kept. The false
    // result lets callers return the call directly.
    if (problem_.empty()) problem_ = why;
    return false;
  }
  void Own(const std::vector<uint32_t>& chain, const std::string& what) {
    for (uint32_t c : chain)
      if (!owned_.insert(c).second) Problem(what + ": cluster " + std::to_string(c) + " is in two chains");
  }
  void Walk(uint32_t dir, int depth) {
    // Bounds the recursion when a damaged directory entry leads back to one of its parents.
    if (depth > 8) return;
    // The fixed root of FAT12/16 lies outside the clusters and has no chain to own.
    if (dir != 0 || type_ == kFat32) {
      std::vector<uint32_t> chain;
      if (!Chain(dir == 0 ? root_ : dir, &chain)) return;
      Own(chain, "directory");
    }
    for (const Entry& e : List(dir)) {
      // Following these would walk the same directories again and report their clusters as shared.
      if (e.name == ".          " || e.name == "..         ") continue;
      if (e.attr & 0x10) {
        Walk(e.cluster, depth + 1);
        continue;
      }
      if (e.size == 0) {
        if (e.cluster != 0) Problem(e.name + ": empty file with a cluster");
        continue;
      }
      std::vector<uint32_t> chain;
      if (!Chain(e.cluster, &chain)) return;
      const uint64_t clsize = spc_ * 512ull;
      // Rounded up: 20000 bytes in 4096-byte clusters need 5.
      if (chain.size() != (e.size + clsize - 1) / clsize)
        Problem(e.name + ": " + std::to_string(chain.size()) + " clusters for " + std::to_string(e.size) + " bytes");
      Own(chain, e.name);
    }
  }

  ReadFn read_;
  std::string error_, problem_;
  uint32_t start_ = 0, spc_ = 0, reserved_ = 0, nfats_ = 0, root_entries_ = 0, fatsz_ = 0, data_ = 0, clusters_ = 0,
           root_ = 0, fsinfo_ = 0;
  uint8_t media_ = 0;
  Type type_ = kFat16;
  std::set<uint32_t> owned_;
};

}  // namespace fattest
