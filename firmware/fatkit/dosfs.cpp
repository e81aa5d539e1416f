// FAT kit over two sector routines. Layout from the published FAT format:
// BPB in the volume's first sector, FAT copies after the reserved sectors,
// the fixed root directory (FAT12/16), then the data clusters from 2 on.
// Every cluster number read from the medium is checked against the volume
// before use, and every chain walk is bounded by the cluster count, so a
// damaged volume gives an error, never a loop or a stray access.
// Order of updates when a file grows: data into a free cluster, that
// cluster marked end-of-chain in every FAT copy, then linked, then the
// directory entry rewritten. A failure part way leaves at worst clusters
// that no file owns.
// FAT32: the free-cluster search starts at FSInfo's next-free hint, and the
// hint is written back after each call that moved it, so a card with
// gigabytes in use is not searched from cluster 2 at every mount.
#include "dosfs.h"

#include <string.h>

namespace {

// Stands for "no sector held" in FatCursor and FatSet and for "no slot" in Slot. It is compared
// with real sector numbers, so it has to be one that no volume uses.
constexpr uint32_t kNoSector = 0xFFFFFFFFu;
// Packed as years since 1980 from bit 9 up, month in bits 5 to 8 and day in bits 0 to 4, which
// gives 0x0021. Month and day count from 1, so plain zero would not be a date.
constexpr uint16_t kFixedDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01: the kit has no clock

// Assembled byte by byte, so fields at odd offsets, such as byte 11 of the boot sector, need no
// alignment and the processor's byte order does not matter.
inline uint16_t Rd16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline uint32_t Rd32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
inline void Wr16(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
inline void Wr32(uint8_t* p, uint32_t v) {
  Wr16(p, v);
  Wr16(p + 2, v >> 16);
}

bool ReadSec(const VOLINFO* v, uint8_t* buf, uint32_t sector) { return DFS_ReadSector(v->unit, buf, sector, 1) == 0; }
bool WriteSec(const VOLINFO* v, const uint8_t* buf, uint32_t sector) {
  return DFS_WriteSector(v->unit, const_cast<uint8_t*>(buf), sector, 1) == 0;
}

// Rounded up to whole sectors: with 512-byte sectors 224 entries take 7168 bytes, 14 sectors.
// FAT32 has no root entries here and gets 0.
uint32_t RootSectors(const VOLINFO* v) { return ((uint32_t)v->rootentries * 32 + SECTOR_SIZE - 1) / SECTOR_SIZE; }
// Numbering starts at 2, so the last cluster is numclusters + 1: with 100 clusters, 2 to 101 pass.
// 0 fails, which lets it mean "no cluster" elsewhere.
bool ValidCluster(const VOLINFO* v, uint32_t c) { return c >= 2 && c <= v->numclusters + 1; }
// Needs a cluster that passed ValidCluster, as c - 2 wraps for 0 and 1. With 4 sectors per
// cluster, cluster 5 starts 12 sectors into the data area.
uint32_t ClusterSector(const VOLINFO* v, uint32_t c) { return v->dataarea + (c - 2) * v->secperclus; }
uint32_t EocMark(const VOLINFO* v) {
  return v->filesystem == FAT12 ? 0xFFFu : v->filesystem == FAT16 ? 0xFFFFu : 0x0FFFFFFFu;
}
// The top eight values of each width all end a chain, so a medium written elsewhere may hold a
// mark other than the one EocMark writes.
bool IsEoc(const VOLINFO* v, uint32_t value) {
  return value >= (v->filesystem == FAT12 ? 0xFF8u : v->filesystem == FAT16 ? 0xFFF8u : 0x0FFFFFF8u);
}
uint32_t EntryCluster(const VOLINFO* v, const DIRENT* d) {
  uint32_t c = d->startclus_l_l | (d->startclus_l_h << 8);
  if (v->filesystem == FAT32) c |= (uint32_t)(d->startclus_h_l | (d->startclus_h_h << 8)) << 16;
  return c;
}
void SetEntryCluster(DIRENT* d, uint32_t c) {
  d->startclus_l_l = (uint8_t)c;
  d->startclus_l_h = (uint8_t)(c >> 8);
  d->startclus_h_l = (uint8_t)(c >> 16);
  d->startclus_h_h = (uint8_t)(c >> 24);
}
uint32_t EntrySize(const DIRENT* d) { return Rd32(&d->filesize_0); }

// One FAT sector held in the scratch buffer across several entry accesses.
struct FatCursor {
  // Borrowed, not owned. Any other use of this buffer while the cursor is live makes `sector`
  // untrue, so a cursor lasts only for one run of FAT reads.
  uint8_t* buf;
  uint32_t sector = kNoSector;
};

// Byte `off` of FAT copy 0.
bool FatByte(const VOLINFO* v, FatCursor& fc, uint32_t off, uint8_t* out) {
  const uint32_t sector = v->fat1 + off / SECTOR_SIZE;
  if (fc.sector != sector) {
    // Forgotten before the read, because a failed read may leave the buffer with neither the old
    // sector nor the new one.
    fc.sector = kNoSector;
    if (!ReadSec(v, fc.buf, sector)) return false;
    fc.sector = sector;
  }
  *out = fc.buf[off % SECTOR_SIZE];
  return true;
}

// FAT12 packs two entries into three bytes: cluster 4 starts at byte 6 and cluster 5 at byte 7,
// sharing that byte.
uint32_t FatOffset(const VOLINFO* v, uint32_t c) {
  return v->filesystem == FAT12 ? c + c / 2 : v->filesystem == FAT16 ? c * 2 : c * 4;
}

bool FatGet(const VOLINFO* v, FatCursor& fc, uint32_t c, uint32_t* value) {
  const uint32_t off = FatOffset(v, c);
  const unsigned n = v->filesystem == FAT12 ? 2 : v->filesystem == FAT16 ? 2 : 4;
  uint32_t raw = 0;
  // Read bytewise because a FAT12 entry can straddle two sectors: with 512-byte sectors, cluster
  // 341 lies in bytes 511 and 512. The cursor loads the second sector only when it is needed.
  for (unsigned i = 0; i < n; i++) {
    uint8_t b;
    if (!FatByte(v, fc, off + i, &b)) return false;
    raw |= (uint32_t)b << (8 * i);
  }
  // Two bytes hold one and a half FAT12 entries: an odd cluster owns the upper 12 bits, an even
  // one the lower 12. On FAT32 the top four bits are not part of the cluster number.
  if (v->filesystem == FAT12)
    raw = (c & 1) ? raw >> 4 : raw & 0xFFFu;
  else if (v->filesystem == FAT32)
    raw &= 0x0FFFFFFFu;
  *value = raw;
  return true;
}

constexpr uint32_t kFsInfoUnknown = 0xFFFFFFFFu;

bool FsInfoValid(const uint8_t* s) {
  return Rd32(s) == 0x41615252 && Rd32(s + 484) == 0x61417272 && Rd32(s + 508) == 0xAA550000;
}

// FAT32: before the first change of the FAT, FSInfo's free count is marked
// unknown (the format allows it), so it can never disagree with the FAT,
// even after a write that failed part way.
bool StaleFsInfo(VOLINFO* v, uint8_t* scratch) {
  if (!v->fsinfo || v->fsinfo_stale) return true;
  if (!ReadSec(v, scratch, v->fsinfo)) return false;
  v->fsinfo_stale = 1;
  if (!FsInfoValid(scratch) || Rd32(scratch + 488) == kFsInfoUnknown) return true;
  Wr32(scratch + 488, kFsInfoUnknown);
  return WriteSec(v, scratch, v->fsinfo);
}

// FAT32: FSInfo's next-free hint follows the volume's, once per call that
// allocated or freed clusters. Only a hint: a stale one costs search time.
bool SyncFsInfo(VOLINFO* v, uint8_t* scratch) {
  if (!v->fsinfo || v->fsinfo_next == v->freehint) return true;
  if (!ReadSec(v, scratch, v->fsinfo)) return false;
  if (!FsInfoValid(scratch)) return true;  // changed under us: left alone
  Wr32(scratch + 492, v->freehint);
  if (!WriteSec(v, scratch, v->fsinfo)) return false;
  v->fsinfo_next = v->freehint;
  return true;
}

// Sets entry c in every FAT copy (the top four FAT32 bits are kept).
bool FatSet(VOLINFO* v, uint8_t* scratch, uint32_t c, uint32_t value) {
  // Runs before the first FAT sector is loaded, as it uses the same scratch buffer. Callers lose
  // whatever they had in scratch, even when the volume has no FSInfo.
  if (!StaleFsInfo(v, scratch)) return false;
  const uint32_t off = FatOffset(v, c);
  const unsigned n = v->filesystem == FAT32 ? 4 : 2;
  for (unsigned copy = 0; copy < v->numfats; copy++) {
    const uint32_t base = v->fat1 + copy * v->secperfat;
    uint32_t held = kNoSector;
    for (unsigned i = 0; i < n; i++) {
      const uint32_t sector = base + (off + i) / SECTOR_SIZE;
      if (sector != held) {
        // The entry crosses into the next sector: the first one, already changed, must reach the
        // medium before its buffer is reused.
        if (held != kNoSector && !WriteSec(v, scratch, held)) return false;
        if (!ReadSec(v, scratch, sector)) return false;
        held = sector;
      }
      uint8_t& b = scratch[(off + i) % SECTOR_SIZE];
      if (v->filesystem == FAT12) {
        const uint32_t shifted = (c & 1) ? value << 4 : value;
        // The neighbour's nibble is preserved. Setting cluster 3 to 0xFFF at bytes 4 and 5 shifts
        // it to 0xFFF0 and keeps 0x000F: byte 4 retains its low nibble, which belongs to cluster
        // 2, and byte 5 becomes 0xFF.
        const uint32_t keep = (c & 1) ? 0x000Fu : 0xF000u;
        const uint32_t word_keep = (keep >> (8 * i)) & 0xFF;
        b = (uint8_t)((b & word_keep) | ((shifted >> (8 * i)) & ~word_keep & 0xFF));
      } else if (v->filesystem == FAT32 && i == 3) {
        b = (uint8_t)((b & 0xF0) | ((value >> 24) & 0x0F));
      } else {
        b = (uint8_t)(value >> (8 * i));
      }
    }
    if (!WriteSec(v, scratch, held)) return false;
  }
  return true;
}

// Next cluster of a chain: DFS_OK with *next (0 at the chain's end), or
// DFS_ERRMISC for a read failure or an entry pointing outside the volume.
uint32_t NextCluster(const VOLINFO* v, uint8_t* scratch, uint32_t c, uint32_t* next) {
  // A new cursor each time forces the FAT sector to be read again, since callers use scratch for
  // data and directory sectors between calls.
  FatCursor fc{scratch};
  uint32_t value;
  if (!FatGet(v, fc, c, &value)) return DFS_ERRMISC;
  if (IsEoc(v, value)) {
    *next = 0;
    return DFS_OK;
  }
  // A free entry, 0, inside a chain also ends up here and is reported as damage, not as the
  // chain's end.
  if (!ValidCluster(v, value)) return DFS_ERRMISC;
  *next = value;
  return DFS_OK;
}

// A free cluster, searched from the volume's hint; DFS_ALLOCNEW when none.
uint32_t FindFree(VOLINFO* v, uint8_t* scratch, uint32_t* found) {
  FatCursor fc{scratch};
  uint32_t c = ValidCluster(v, v->freehint) ? v->freehint : 2;
  for (uint32_t i = 0; i < v->numclusters; i++) {
    uint32_t value;
    if (!FatGet(v, fc, c, &value)) return DFS_ERRMISC;
    if (value == 0) {
      *found = c;
      v->freehint = c + 1 > v->numclusters + 1 ? 2 : c + 1;
      return DFS_OK;
    }
    c = c + 1 > v->numclusters + 1 ? 2 : c + 1;
  }
  return DFS_ALLOCNEW;
}

// Frees a chain (after its directory entry no longer names it).
void FreeChain(VOLINFO* v, uint8_t* scratch, uint32_t c) {
  // A start of 0, an empty file, does nothing. The link is read before its entry is cleared,
  // because clearing destroys it. With an unreadable or bad link the current cluster is still
  // released and the walk stops there.
  for (uint32_t i = 0; ValidCluster(v, c) && i < v->numclusters; i++) {
    uint32_t next;
    if (NextCluster(v, scratch, c, &next) != DFS_OK) next = 0;
    if (!FatSet(v, scratch, c, 0)) return;
    // The hint drops to the lowest cluster released, so the next search can find it without
    // wrapping.
    if (c < v->freehint) v->freehint = c;
    c = next;
  }
}

// Leaves scratch all zero on success, which CreateDir relies on when it adds the two dot entries.
bool ZeroCluster(VOLINFO* v, uint8_t* scratch, uint32_t c) {
  memset(scratch, 0, SECTOR_SIZE);
  for (uint32_t s = 0; s < v->secperclus; s++)
    if (!WriteSec(v, scratch, ClusterSector(v, c) + s)) return false;
  return true;
}

// --- directories -----------------------------------------------------------

void DirFirst(const VOLINFO* v, uint32_t cluster, DIRINFO* di) {
  // Cluster 0 means the root throughout. On FAT32 the root is an ordinary chain, so its real first
  // cluster is put in; on FAT12/16 the 0 stays and selects the fixed area.
  if (cluster == 0 && v->filesystem == FAT32) cluster = v->rootdir;
  di->currentcluster = cluster;
  di->currentsector = 0;
  di->currententry = 0;
  di->steps = 0;
}

uint32_t DirSector(const VOLINFO* v, const DIRINFO* di) {
  return di->currentcluster == 0 ? v->rootdir + di->currentsector
                                 : ClusterSector(v, di->currentcluster) + di->currentsector;
}

// Moves to the directory's next sector: DFS_OK, DFS_EOF or DFS_ERRMISC.
uint32_t DirNextSector(const VOLINFO* v, DIRINFO* di, uint8_t* scratch) {
  di->currententry = 0;
  di->currentsector++;
  // The fixed root is a contiguous run of sectors with no chain, so only its length ends it.
  if (di->currentcluster == 0) return di->currentsector < RootSectors(v) ? DFS_OK : DFS_EOF;
  if (di->currentsector < v->secperclus) return DFS_OK;
  uint32_t next;
  if (NextCluster(v, scratch, di->currentcluster, &next) != DFS_OK) return DFS_ERRMISC;
  if (next == 0) return DFS_EOF;
  // A directory can pass through each cluster at most once; more steps than the volume has
  // clusters means the chain loops.
  if (++di->steps > v->numclusters) return DFS_ERRMISC;
  di->currentcluster = next;
  di->currentsector = 0;
  return DFS_OK;
}

bool DirValid(const VOLINFO* v, const DIRINFO* di) {
  return di->currentcluster == 0 ? (v->filesystem != FAT32 && RootSectors(v) > 0)
                                 : ValidCluster(v, di->currentcluster);
}

struct Slot {
  uint32_t sector = kNoSector;
  uint32_t index = 0;
};

// Filled by a single search, so that creating a missing name needs no second pass to find a slot
// or the cluster to extend.
struct Lookup {
  bool found = false;
  DIRENT entry;
  Slot at;          // where the entry is
  Slot free;        // first free slot, if any
  uint32_t last_cluster = 0;  // last cluster of the directory (0: fixed root)
};

// Searches directory `cluster` for name11.
uint32_t FindInDir(VOLINFO* v, uint8_t* scratch, uint32_t cluster, const uint8_t* name11, Lookup* out) {
  DIRINFO di;
  DirFirst(v, cluster, &di);
  if (!DirValid(v, &di)) return DFS_ERRMISC;
  for (;;) {
    // Updated before each sector is read. When no slot is free the search has run to the chain's
    // end, and this is the tail that FreeSlot links the new cluster to.
    out->last_cluster = di.currentcluster;
    const uint32_t sector = DirSector(v, &di);
    if (!ReadSec(v, scratch, sector)) return DFS_ERRMISC;
    bool end = false;
    for (uint32_t i = 0; i < SECTOR_SIZE / 32; i++) {
      const DIRENT* d = (const DIRENT*)(scratch + i * 32);
      if (d->name[0] == 0 || d->name[0] == 0xE5) {
        // Both a deleted entry, 0xE5, and the end marker, 0, can be reused. Only the first is
        // kept, so new entries fill gaps before moving the end.
        if (out->free.sector == kNoSector) out->free = Slot{sector, i};
        if (d->name[0] == 0) end = true;
        continue;
      }
      if (end) continue;  // past the end marker: treated as free
      // Long-name pieces and the volume label are not files. Their bytes could match the name by
      // chance, so they are passed over before the comparison.
      if ((d->attr & ATTR_LONG_NAME) == ATTR_LONG_NAME || (d->attr & ATTR_VOLUME_ID)) continue;
      if (memcmp(d->name, name11, 11) == 0) {
        out->found = true;
        out->entry = *d;
        out->at = Slot{sector, i};
        return DFS_OK;
      }
    }
    if (end) return DFS_NOTFOUND;
    const uint32_t r = DirNextSector(v, &di, scratch);
    if (r == DFS_EOF) return DFS_NOTFOUND;
    if (r != DFS_OK) return r;
  }
}

// Splits the path into the directory that holds its last component
// (*parent) and that component's 11-byte name.
uint32_t WalkPath(VOLINFO* v, uint8_t* scratch, const uint8_t* path, uint32_t* parent, uint8_t* name11) {
  // Also bounds the copy below: a component is never longer than the path, so `part` has room for
  // it and its terminator.
  if (strlen((const char*)path) > MAX_PATH) return DFS_PATHLEN;
  uint32_t cur = 0;
  while (*path == '/' || *path == '\\') path++;
  for (;;) {
    uint8_t part[MAX_PATH + 1];
    unsigned n = 0;
    while (*path && *path != '/' && *path != '\\') part[n++] = *path++;
    part[n] = 0;
    while (*path == '/' || *path == '\\') path++;
    // An empty path or one made only of slashes names the root, which has no entry in a parent
    // directory. Trailing slashes after a name are accepted, as they were skipped above.
    if (n == 0) return DFS_NOTFOUND;
    DFS_CanonicalToDir(name11, part);
    if (*path == 0) {
      *parent = cur;
      return DFS_OK;
    }
    Lookup lk;
    const uint32_t r = FindInDir(v, scratch, cur, name11, &lk);
    if (r != DFS_OK) return r;
    if (!(lk.entry.attr & ATTR_DIRECTORY)) return DFS_NOTFOUND;
    cur = EntryCluster(v, &lk.entry);
    // 0 is allowed because ".." in a first-level directory names the root that way; FindInDir
    // resolves it through DirFirst.
    if (cur != 0 && !ValidCluster(v, cur)) return DFS_ERRMISC;
  }
}

bool WriteEntry(const VOLINFO* v, uint8_t* scratch, Slot at, const DIRENT* d) {
  // The sector is read back first: the other entries in it must survive, and scratch may have held
  // a FAT sector since the search.
  if (!ReadSec(v, scratch, at.sector)) return false;
  memcpy(scratch + at.index * 32, d, 32);
  return WriteSec(v, scratch, at.sector);
}

void NewEntry(DIRENT* d, const uint8_t* name11, uint8_t attr, uint32_t cluster) {
  memset(d, 0, sizeof *d);
  memcpy(d->name, name11, 11);
  d->attr = attr;
  // Each Wr16 fills the named low byte and the one after it, so it depends on the high byte
  // following directly in DIRENT.
  Wr16(&d->crtdate_l, kFixedDate);
  Wr16(&d->wrtdate_l, kFixedDate);
  Wr16(&d->lstaccdate_l, kFixedDate);
  SetEntryCluster(d, cluster);
}

// A slot for a new entry in directory `lk`, growing a cluster directory by
// one zeroed cluster when it is full.
uint32_t FreeSlot(VOLINFO* v, uint8_t* scratch, Lookup* lk, Slot* slot) {
  if (lk->free.sector != kNoSector) {
    *slot = lk->free;
    return DFS_OK;
  }
  if (lk->last_cluster == 0) return DFS_ALLOCNEW;  // the fixed root is full
  uint32_t c;
  uint32_t r = FindFree(v, scratch, &c);
  if (r != DFS_OK) return r;
  // Zeroed first so that old data is not read as entries, then ended, then linked. Linking earlier
  // would attach a cluster whose contents or end are not yet valid.
  if (!ZeroCluster(v, scratch, c) || !FatSet(v, scratch, c, EocMark(v)) || !FatSet(v, scratch, lk->last_cluster, c))
    return DFS_ERRMISC;
  *slot = Slot{ClusterSector(v, c), 0};
  return DFS_OK;
}

uint32_t CreateDir(VOLINFO* v, uint8_t* scratch, uint32_t parent, const uint8_t* name11, Slot slot) {
  uint32_t c;
  uint32_t r = FindFree(v, scratch, &c);
  if (r != DFS_OK) return r;
  if (!ZeroCluster(v, scratch, c)) return DFS_ERRMISC;
  static const uint8_t kDot[11] = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  static const uint8_t kDotDot[11] = {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  DIRENT d;
  NewEntry(&d, kDot, ATTR_DIRECTORY, c);
  // ZeroCluster left scratch zero, so the rest of this sector stays an end marker after the two
  // dot entries.
  memcpy(scratch, &d, 32);
  // ".." of a directory in the root names cluster 0, also on FAT32.
  NewEntry(&d, kDotDot, ATTR_DIRECTORY, (v->filesystem == FAT32 && parent == v->rootdir) ? 0 : parent);
  memcpy(scratch + 32, &d, 32);
  if (!WriteSec(v, scratch, ClusterSector(v, c))) return DFS_ERRMISC;
  if (!FatSet(v, scratch, c, EocMark(v))) return DFS_ERRMISC;
  NewEntry(&d, name11, ATTR_DIRECTORY, c);
  // The parent's entry comes last, so the name appears only once its cluster holds a complete
  // directory and is marked in the FAT.
  return WriteEntry(v, scratch, slot, &d) ? DFS_OK : DFS_ERRMISC;
}

}  // namespace

void DFS_CanonicalToDir(uint8_t* dest, const uint8_t* src) {
  memset(dest, ' ', 11);
  // Handled apart, as the loop below would take the first dot as the start of an extension and
  // leave the name blank.
  if (src[0] == '.' && (src[1] == 0 || (src[1] == '.' && src[2] == 0))) {
    dest[0] = '.';
    if (src[1] == '.') dest[1] = '.';
    return;
  }
  unsigned i = 0;
  while (*src && *src != '.') {
    // Characters past the eighth are dropped but still consumed, so the extension is found:
    // "longfilename.text" becomes "LONGFILETEX", and "readme.txt" becomes "README  TXT".
    if (i < 8) dest[i++] = *src;
    src++;
  }
  if (*src == '.') {
    src++;
    for (i = 8; *src && i < 11; src++) dest[i++] = *src;
  }
  for (i = 0; i < 11; i++)
    if (dest[i] >= 'a' && dest[i] <= 'z') dest[i] = (uint8_t)(dest[i] - 'a' + 'A');
  // 0xE5 in the first byte marks a deleted entry, so a name that really starts with it is stored
  // as 0x05.
  if (dest[0] == 0xE5) dest[0] = 0x05;
}

uint32_t DFS_GetPtnStart(uint8_t unit, uint8_t* scratch, uint8_t pnum, uint8_t* pactive, uint8_t* pptype,
                         uint32_t* psize) {
  if (pnum > 3) return DFS_ERRMISC;
  if (DFS_ReadSector(unit, scratch, 0, 1) != 0) return DFS_ERRMISC;
  if (scratch[510] != 0x55 || scratch[511] != 0xAA) return DFS_ERRMISC;
  // The four 16-byte slots begin at 0x1BE: slot 3 starts at byte 494 and ends at 509, just before
  // the signature.
  const uint8_t* e = scratch + 0x1BE + 16 * pnum;
  if (e[4] == 0) return DFS_ERRMISC;  // empty slot
  if (pactive) *pactive = e[0];
  if (pptype) *pptype = e[4];
  if (psize) *psize = Rd32(e + 12);
  return Rd32(e + 8);
}

uint32_t DFS_GetVolInfo(uint8_t unit, uint8_t* scratch, uint32_t startsector, VOLINFO* v) {
  memset(v, 0, sizeof *v);
  v->unit = unit;
  if (DFS_ReadSector(unit, scratch, startsector, 1) != 0) return DFS_ERRMISC;
  const uint8_t* b = scratch;
  if (b[510] != 0x55 || b[511] != 0xAA) return DFS_ERRMISC;
  if (Rd16(b + 11) != SECTOR_SIZE) return DFS_ERRMISC;
  const uint8_t spc = b[13];
  if (spc == 0 || (spc & (spc - 1)) != 0) return DFS_ERRMISC;
  v->secperclus = spc;
  v->reservedsecs = Rd16(b + 14);
  v->numfats = b[16];
  v->rootentries = Rd16(b + 17);
  v->numsecs = Rd16(b + 19) ? Rd16(b + 19) : Rd32(b + 32);
  v->secperfat = Rd16(b + 22) ? Rd16(b + 22) : Rd32(b + 36);
  if (v->reservedsecs == 0 || v->numfats == 0 || v->secperfat == 0 || v->numfats > 4) return DFS_ERRMISC;
  const uint64_t meta = (uint64_t)v->reservedsecs + (uint64_t)v->numfats * v->secperfat + RootSectors(v);
  if (meta >= v->numsecs) return DFS_ERRMISC;
  v->numclusters = (uint32_t)((v->numsecs - meta) / spc);
  v->filesystem = v->numclusters < 4085 ? FAT12 : v->numclusters < 65525 ? FAT16 : FAT32;
  if (v->numclusters == 0) return DFS_ERRMISC;
  // Never reach past the FAT: only clusters it holds entries for are used.
  const uint64_t fat_bytes = (uint64_t)v->secperfat * SECTOR_SIZE;
  const uint64_t entries = v->filesystem == FAT12 ? fat_bytes * 2 / 3 : fat_bytes / (v->filesystem == FAT16 ? 2 : 4);
  if (entries < 3) return DFS_ERRMISC;
  if (v->numclusters + 2 > entries) v->numclusters = (uint32_t)(entries - 2);
  v->startsector = startsector;
  v->fat1 = startsector + v->reservedsecs;
  v->dataarea = (uint32_t)(startsector + meta);
  const uint8_t* label;
  if (v->filesystem == FAT32) {
    if (v->rootentries != 0) return DFS_ERRMISC;
    v->rootdir = Rd32(b + 44);
    if (!ValidCluster(v, v->rootdir)) return DFS_ERRMISC;
    const uint16_t fsinfo = Rd16(b + 48);
    if (fsinfo != 0 && fsinfo != 0xFFFF && fsinfo < v->reservedsecs) v->fsinfo = startsector + fsinfo;
    label = b + 71;
  } else {
    if (v->rootentries == 0) return DFS_ERRMISC;
    v->rootdir = v->fat1 + v->numfats * v->secperfat;
    label = b + 43;
  }
  memcpy(v->label, label, 11);
  v->label[11] = 0;
  v->freehint = 2;
  v->fsinfo_next = kFsInfoUnknown;
  // A hint outside the volume (or "unknown") leaves the search at cluster 2;
  // an FSInfo sector that does not read or is not one is left alone.
  if (v->fsinfo) {
    if (DFS_ReadSector(unit, scratch, v->fsinfo, 1) == 0 && FsInfoValid(scratch)) {
      v->fsinfo_next = Rd32(scratch + 492);
      if (ValidCluster(v, v->fsinfo_next)) v->freehint = v->fsinfo_next;
    } else {
      v->fsinfo = 0;
    }
  }
  return DFS_OK;
}

uint32_t DFS_OpenDir(VOLINFO* v, const uint8_t* dirname, DIRINFO* di) {
  while (*dirname == '/' || *dirname == '\\') dirname++;
  uint32_t cluster = 0;
  if (*dirname) {
    uint32_t parent;
    uint8_t name11[11];
    // di->scratch has to point to a sector buffer before the call; it serves this search and later
    // DFS_GetNext calls.
    uint32_t r = WalkPath(v, di->scratch, dirname, &parent, name11);
    if (r != DFS_OK) return r;
    Lookup lk;
    r = FindInDir(v, di->scratch, parent, name11, &lk);
    if (r != DFS_OK) return r;
    if (!(lk.entry.attr & ATTR_DIRECTORY)) return DFS_NOTFOUND;
    cluster = EntryCluster(v, &lk.entry);
  }
  DirFirst(v, cluster, di);
  return DirValid(v, di) ? DFS_OK : DFS_ERRMISC;
}

uint32_t DFS_GetNext(VOLINFO* v, DIRINFO* di, DIRENT* dirent) {
  for (;;) {
    if (di->currententry >= SECTOR_SIZE / 32) {
      const uint32_t r = DirNextSector(v, di, di->scratch);
      if (r != DFS_OK) return r;
    }
    if (!DirValid(v, di)) return DFS_ERRMISC;
    // Read again on each pass, since DirNextSector may have put a FAT sector in scratch and the
    // caller may have used the buffer between calls.
    if (!ReadSec(v, di->scratch, DirSector(v, di))) return DFS_ERRMISC;
    const DIRENT* d = (const DIRENT*)(di->scratch + di->currententry * 32);
    // The position does not move past the end marker, so asking again gives DFS_EOF again. "." and
    // ".." are returned like other entries.
    if (d->name[0] == 0) return DFS_EOF;
    di->currententry++;
    if (d->name[0] == 0xE5 || (d->attr & ATTR_LONG_NAME) == ATTR_LONG_NAME || (d->attr & ATTR_VOLUME_ID)) continue;
    *dirent = *d;
    return DFS_OK;
  }
}

uint32_t DFS_OpenFile(VOLINFO* v, const uint8_t* path, uint8_t mode, uint8_t* scratch, FILEINFO* fi) {
  uint32_t parent;
  uint8_t name11[11];
  uint32_t r = WalkPath(v, scratch, path, &parent, name11);
  if (r != DFS_OK) return r;
  Lookup lk;
  r = FindInDir(v, scratch, parent, name11, &lk);
  if (r != DFS_OK && r != DFS_NOTFOUND) return r;
  memset(fi, 0, sizeof *fi);
  fi->volinfo = v;
  fi->mode = mode;
  if (mode & DFS_FOLDER) {
    if (lk.found) return (lk.entry.attr & ATTR_DIRECTORY) ? DFS_OK : DFS_ERRMISC;
    if (!(mode & DFS_WRITE)) return DFS_NOTFOUND;
    Slot slot;
    r = FreeSlot(v, scratch, &lk, &slot);
    if (r != DFS_OK) return r;
    const uint32_t parent_cluster = parent == 0 && v->filesystem == FAT32 ? v->rootdir : parent;
    r = CreateDir(v, scratch, parent_cluster, name11, slot);
    return r == DFS_OK && !SyncFsInfo(v, scratch) ? DFS_ERRMISC : r;
  }
  if (lk.found) {
    if (lk.entry.attr & ATTR_DIRECTORY) return DFS_ERRMISC;
    fi->dirsector = lk.at.sector;
    fi->diroffset = lk.at.index;
    if (mode & DFS_WRITE) {
      if (lk.entry.attr & ATTR_READ_ONLY) return DFS_WRITEPROT;
      // Written anew: the entry lets go of its clusters first, then they
      // are freed (a failure in between leaves only unowned clusters).
      const uint32_t old = EntryCluster(v, &lk.entry);
      SetEntryCluster(&lk.entry, 0);
      Wr32(&lk.entry.filesize_0, 0);
      Wr16(&lk.entry.wrtdate_l, kFixedDate);
      if (!WriteEntry(v, scratch, lk.at, &lk.entry)) return DFS_ERRMISC;
      FreeChain(v, scratch, old);
      return SyncFsInfo(v, scratch) ? DFS_OK : DFS_ERRMISC;
    }
    fi->firstcluster = EntryCluster(v, &lk.entry);
    fi->filelen = EntrySize(&lk.entry);
    return DFS_OK;
  }
  if (!(mode & DFS_WRITE)) return DFS_NOTFOUND;
  Slot slot;
  r = FreeSlot(v, scratch, &lk, &slot);
  if (r != DFS_OK) return r;
  DIRENT d;
  NewEntry(&d, name11, ATTR_ARCHIVE, 0);
  if (!WriteEntry(v, scratch, slot, &d) || !SyncFsInfo(v, scratch)) return DFS_ERRMISC;
  fi->dirsector = slot.sector;
  fi->diroffset = slot.index;
  return DFS_OK;
}

uint32_t DFS_ReadFile(FILEINFO* fi, uint8_t* scratch, uint8_t* buffer, uint32_t* successcount, uint32_t len) {
  VOLINFO* v = fi->volinfo;
  const uint32_t clsize = (uint32_t)v->secperclus * SECTOR_SIZE;
  *successcount = 0;
  if (fi->pointer >= fi->filelen) return DFS_EOF;
  // Shortened to what is left, so a read near the end returns DFS_OK with fewer bytes than asked;
  // only one starting at the end gives DFS_EOF.
  if (len > fi->filelen - fi->pointer) len = fi->filelen - fi->pointer;
  while (*successcount < len) {
    if (fi->pointer % clsize == 0) {
      uint32_t next = fi->firstcluster;
      // At a cluster boundary the next link is followed, except at position 0, where the entry's
      // first cluster starts the chain. With 2048-byte clusters that happens at 0, 2048, 4096.
      if (fi->pointer != 0 && NextCluster(v, scratch, fi->cluster, &next) != DFS_OK) return DFS_ERRMISC;
      // Catches a chain that ends before the recorded length, where next is 0, and a bad first
      // cluster in the entry.
      if (!ValidCluster(v, next)) return DFS_ERRMISC;
      fi->cluster = next;
    }
    const uint32_t in_cluster = fi->pointer % clsize;
    const uint32_t off = in_cluster % SECTOR_SIZE;
    uint32_t n = SECTOR_SIZE - off;
    if (n > len - *successcount) n = len - *successcount;
    // Whole sectors also pass through scratch, so the caller's buffer receives no more than n
    // bytes.
    if (!ReadSec(v, scratch, ClusterSector(v, fi->cluster) + in_cluster / SECTOR_SIZE)) return DFS_ERRMISC;
    memcpy(buffer + *successcount, scratch + off, n);
    fi->pointer += n;
    *successcount += n;
  }
  return DFS_OK;
}

uint32_t DFS_WriteFile(FILEINFO* fi, uint8_t* scratch, const uint8_t* buffer, uint32_t* successcount, uint32_t len) {
  VOLINFO* v = fi->volinfo;
  *successcount = 0;
  if (!(fi->mode & DFS_WRITE) || (fi->mode & DFS_FOLDER)) return DFS_WRITEPROT;
  const uint32_t clsize = (uint32_t)v->secperclus * SECTOR_SIZE;
  uint32_t result = DFS_OK;
  while (*successcount < len) {
    const uint32_t in_cluster = fi->pointer % clsize;
    const uint32_t off = in_cluster % SECTOR_SIZE;
    uint32_t n = SECTOR_SIZE - off;
    if (n > len - *successcount) n = len - *successcount;
    const bool fresh = in_cluster == 0;  // the byte starts a cluster not yet in the chain
    uint32_t c = fi->cluster;
    if (fresh) {
      result = FindFree(v, scratch, &c);
      if (result != DFS_OK) break;
    }
    const uint32_t sector = ClusterSector(v, c) + in_cluster / SECTOR_SIZE;
    const uint8_t* src = buffer + *successcount;
    if (off == 0 && n == SECTOR_SIZE) {
      if (!WriteSec(v, src, sector)) { result = DFS_ERRMISC; break; }
    } else {
      if (off == 0)
        memset(scratch, 0, SECTOR_SIZE);
      else if (!ReadSec(v, scratch, sector)) { result = DFS_ERRMISC; break; }
      memcpy(scratch + off, src, n);
      if (!WriteSec(v, scratch, sector)) { result = DFS_ERRMISC; break; }
    }
    if (fresh) {
      if (!FatSet(v, scratch, c, EocMark(v))) { result = DFS_ERRMISC; break; }
      if (fi->cluster == 0)
        fi->firstcluster = c;
      else if (!FatSet(v, scratch, fi->cluster, c)) { result = DFS_ERRMISC; break; }
      fi->cluster = c;
    }
    fi->pointer += n;
    if (fi->pointer > fi->filelen) fi->filelen = fi->pointer;
    *successcount += n;
  }
  // The directory entry follows every write, also a partial one.
  if (!ReadSec(v, scratch, fi->dirsector)) return DFS_ERRMISC;
  DIRENT* d = (DIRENT*)(scratch + fi->diroffset * 32);
  SetEntryCluster(d, fi->firstcluster);
  Wr32(&d->filesize_0, fi->filelen);
  Wr16(&d->wrtdate_l, kFixedDate);
  if (!WriteSec(v, scratch, fi->dirsector)) return DFS_ERRMISC;
  if (!SyncFsInfo(v, scratch)) return DFS_ERRMISC;
  return result;
}
