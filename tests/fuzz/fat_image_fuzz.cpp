// libFuzzer target: the FAT kit mounts a random or mutated card image and
// walks it (every directory, every file read through), then creates a
// directory and writes a file on it. Under ASan+UBSan: no crash, no access
// outside the kit's buffers, no endless walk on a damaged chain.
// Seeds: corpus/fat_image/ (the built-in card unchanged, a bare MBR).
// Input: byte 0 even -> the rest is the image itself (zeros past its end);
// odd -> the rest, from offset (bytes 1..3), is XORed into a valid FAT12
// card with a directory and files, so mutations reach deep.
#include <cstdint>
#include <cstring>
#include <vector>

#include "dosfs.h"

namespace {

constexpr uint32_t kSectors = 2600;  // 1.3 MB card
std::vector<uint8_t> g_disk;

void Put16(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// MBR with one partition at sector 1: FAT12, 1 sector a cluster, 2 FATs of
// 6 sectors, 512 root entries.
std::vector<uint8_t> EmptyCard() {
  std::vector<uint8_t> d(kSectors * 512, 0);
  uint8_t* mbr = d.data();
  mbr[0x1BE + 4] = 0x01;
  Put32(mbr + 0x1BE + 8, 1);
  Put32(mbr + 0x1BE + 12, kSectors - 1);
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  uint8_t* bs = d.data() + 512;
  bs[0] = 0xEB;
  bs[1] = 0x3C;
  bs[2] = 0x90;
  Put16(bs + 11, 512);
  bs[13] = 1;
  Put16(bs + 14, 1);
  bs[16] = 2;
  Put16(bs + 17, 512);
  Put16(bs + 19, kSectors - 1);
  bs[21] = 0xF8;
  Put16(bs + 22, 8);
  bs[510] = 0x55;
  bs[511] = 0xAA;
  for (int copy = 0; copy < 2; copy++) {
    uint8_t* fat = bs + 512 * (1 + copy * 8);
    fat[0] = 0xF8;
    fat[1] = 0xFF;
    fat[2] = 0xFF;
  }
  return d;
}

const std::vector<uint8_t>& BaseCard() {
  static std::vector<uint8_t> base = [] {
    g_disk = EmptyCard();
    uint8_t scratch[512];
    VOLINFO vi;
    DFS_GetVolInfo(0, scratch, 1, &vi);
    FILEINFO fi;
    DFS_OpenFile(&vi, (const uint8_t*)"KVR_FUNC", DFS_CREATEDIR, scratch, &fi);
    DFS_OpenFile(&vi, (const uint8_t*)"KVR_FUNC/SUB", DFS_CREATEDIR, scratch, &fi);
    uint8_t data[1500];
    for (unsigned i = 0; i < sizeof data; i++) data[i] = (uint8_t)i;
    for (const char* name : {"KVR_FUNC/TEST0001.LOG", "KVR_FUNC/SUB/A.TXT", "ROOT.BIN"}) {
      uint32_t n;
      DFS_OpenFile(&vi, (const uint8_t*)name, DFS_WRITE, scratch, &fi);
      DFS_WriteFile(&fi, scratch, data, &n, sizeof data);
    }
    return g_disk;
  }();
  return base;
}

void Walk(VOLINFO* vi, const char* path, int depth, unsigned* budget) {
  if (depth > 4) return;
  uint8_t scratch[512];
  DIRINFO di;
  di.scratch = scratch;
  if (DFS_OpenDir(vi, (const uint8_t*)path, &di) != DFS_OK) return;
  DIRENT de;
  while (*budget && DFS_GetNext(vi, &di, &de) == DFS_OK) {
    --*budget;
    if (de.name[0] == '.') continue;
    char name[13];
    unsigned n = 0;
    for (int i = 0; i < 8 && de.name[i] != ' '; i++) name[n++] = (char)de.name[i];
    if (de.name[8] != ' ') {
      name[n++] = '.';
      for (int i = 8; i < 11 && de.name[i] != ' '; i++) name[n++] = (char)de.name[i];
    }
    name[n] = 0;
    char child[MAX_PATH + 16];
    const size_t plen = strlen(path);
    if (plen + n + 2 > MAX_PATH) continue;
    memcpy(child, path, plen);
    child[plen] = '/';
    memcpy(child + plen + 1, name, n + 1);
    if (de.attr & ATTR_DIRECTORY) {
      Walk(vi, child, depth + 1, budget);
    } else {
      uint8_t fscratch[512];
      FILEINFO fi;
      if (DFS_OpenFile(vi, (const uint8_t*)child, DFS_READ, fscratch, &fi) != DFS_OK) continue;
      uint8_t buf[700];
      uint32_t got = 0;
      for (int i = 0; i < 100 && DFS_ReadFile(&fi, fscratch, buf, &got, sizeof buf) == DFS_OK && got; i++) {
      }
    }
  }
}

}  // namespace

uint32_t DFS_ReadSector(uint8_t, uint8_t* buffer, uint32_t sector, uint32_t) {
  if (sector >= g_disk.size() / 512) return 1;
  memcpy(buffer, g_disk.data() + (size_t)sector * 512, 512);
  return 0;
}

uint32_t DFS_WriteSector(uint8_t, uint8_t* buffer, uint32_t sector, uint32_t) {
  if (sector >= g_disk.size() / 512) return 1;
  memcpy(g_disk.data() + (size_t)sector * 512, buffer, 512);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    g_disk = BaseCard();
    if (size >= 4) {
      const uint32_t at = (data[1] | data[2] << 8 | (uint32_t)data[3] << 16) % (64 * 512);
      for (size_t i = 4; i < size && at + i - 4 < g_disk.size(); i++) g_disk[at + i - 4] ^= data[i];
    }
  } else {
    g_disk.assign(kSectors * 512, 0);
    memcpy(g_disk.data(), data + 1, size - 1 < g_disk.size() ? size - 1 : g_disk.size());
  }
  uint8_t scratch[512];
  uint32_t start = DFS_GetPtnStart(0, scratch, 0, nullptr, nullptr, nullptr);
  if (start == DFS_ERRMISC) start = 0;
  VOLINFO vi;
  if (DFS_GetVolInfo(0, scratch, start, &vi) != DFS_OK) return 0;
  unsigned budget = 400;
  Walk(&vi, "", 0, &budget);
  FILEINFO fi;
  DFS_OpenFile(&vi, (const uint8_t*)"KVR_FUNC", DFS_CREATEDIR, scratch, &fi);
  if (DFS_OpenFile(&vi, (const uint8_t*)"KVR_FUNC/TEST0002.LOG", DFS_WRITE, scratch, &fi) == DFS_OK) {
    uint8_t buf[1200];
    memset(buf, 'x', sizeof buf);
    uint32_t n;
    DFS_WriteFile(&fi, scratch, buf, &n, sizeof buf);
  }
  budget = 400;
  Walk(&vi, "", 0, &budget);
  return 0;
}
