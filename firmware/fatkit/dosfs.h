// FAT kit: FAT12/16/32 volumes in the first MBR partitions, 8.3 names,
// directory creation, files opened for reading or writing. The kit reaches
// the medium only through DFS_ReadSector / DFS_WriteSector, which the
// program supplies; every call takes a caller's 512-byte scratch sector.
// Not supported: long names (skipped when reading), sectors other than 512
// bytes, deleting files, seeking while writing (writes go to the end).
#pragma once
#include <stdint.h>

#define SECTOR_SIZE 512
#define MAX_PATH 64

// Results
#define DFS_OK 0
#define DFS_EOF 1        // no further entry / data
#define DFS_WRITEPROT 2  // file opened for reading only, or a read-only entry
#define DFS_NOTFOUND 3
#define DFS_PATHLEN 4    // path longer than MAX_PATH
#define DFS_ALLOCNEW 5   // no room: no free cluster or a full fixed root directory
#define DFS_ERRMISC 0xffffffffUL

// Open modes
#define DFS_READ 1
#define DFS_WRITE 2  // create if absent; an existing file is cut to length 0
#define DFS_FOLDER 4
#define DFS_CREATEDIR (DFS_FOLDER | DFS_WRITE)

// File-system types
#define FAT12 0
#define FAT16 1
#define FAT32 2

// Directory entry attributes
#define ATTR_READ_ONLY 0x01
#define ATTR_HIDDEN 0x02
#define ATTR_SYSTEM 0x04
#define ATTR_VOLUME_ID 0x08
#define ATTR_DIRECTORY 0x10
#define ATTR_ARCHIVE 0x20
#define ATTR_LONG_NAME 0x0F

typedef struct {
  uint8_t unit;
  uint8_t filesystem;     // FAT12, FAT16, FAT32
  char label[12];         // volume label from the boot sector, NUL-terminated
  uint32_t startsector;   // first sector of the volume
  uint8_t secperclus;
  uint8_t numfats;
  uint16_t reservedsecs;
  uint16_t rootentries;   // FAT12/16 fixed root directory entries
  uint32_t numsecs;       // sectors in the volume
  uint32_t secperfat;
  uint32_t numclusters;   // data clusters, numbered 2 .. numclusters + 1
  uint32_t fat1;          // absolute sector of the first FAT
  uint32_t rootdir;       // FAT12/16: absolute first root sector; FAT32: root cluster
  uint32_t dataarea;      // absolute sector of cluster 2
  uint32_t freehint;      // where the search for a free cluster starts (FAT32: from FSInfo)
  uint32_t fsinfo;        // FAT32: absolute sector of FSInfo (0: none)
  uint8_t fsinfo_stale;   // its free count has been marked unknown since mounting
  uint32_t fsinfo_next;   // the next-free hint FSInfo holds
} VOLINFO;

typedef struct {
  uint32_t currentcluster;  // 0: the fixed root directory of FAT12/16
  uint32_t currentsector;   // sector within the cluster (or within the fixed root)
  uint32_t currententry;    // entry within the sector, 0..15
  uint8_t* scratch;         // set by the caller before DFS_OpenDir
  uint32_t steps;           // clusters followed, bounds a looping chain
} DIRINFO;

typedef struct {
  uint8_t name[11];
  uint8_t attr;
  uint8_t reserved;
  uint8_t crttimetenth;
  uint8_t crttime_l, crttime_h;
  uint8_t crtdate_l, crtdate_h;
  uint8_t lstaccdate_l, lstaccdate_h;
  uint8_t startclus_h_l, startclus_h_h;
  uint8_t wrttime_l, wrttime_h;
  uint8_t wrtdate_l, wrtdate_h;
  uint8_t startclus_l_l, startclus_l_h;
  uint8_t filesize_0, filesize_1, filesize_2, filesize_3;
} DIRENT;
static_assert(sizeof(DIRENT) == 32);

typedef struct {
  VOLINFO* volinfo;
  uint32_t dirsector;   // absolute sector of the directory entry
  uint32_t diroffset;   // entry index within that sector
  uint8_t mode;
  uint32_t firstcluster;
  uint32_t filelen;
  uint32_t cluster;     // cluster holding the byte at `pointer` (0: none yet)
  uint32_t pointer;     // file position
} FILEINFO;

// Supplied by the program: one 512-byte sector per call; 0 on success.
uint32_t DFS_ReadSector(uint8_t unit, uint8_t* buffer, uint32_t sector, uint32_t count);
uint32_t DFS_WriteSector(uint8_t unit, uint8_t* buffer, uint32_t sector, uint32_t count);

// Start sector of MBR partition pnum (0..3), or DFS_ERRMISC; the other
// results are optional (null pointers allowed).
uint32_t DFS_GetPtnStart(uint8_t unit, uint8_t* scratch, uint8_t pnum, uint8_t* pactive, uint8_t* pptype,
                         uint32_t* psize);
uint32_t DFS_GetVolInfo(uint8_t unit, uint8_t* scratch, uint32_t startsector, VOLINFO* volinfo);
// "" or "/" opens the root directory.
uint32_t DFS_OpenDir(VOLINFO* volinfo, const uint8_t* dirname, DIRINFO* dirinfo);
// Next used entry (free, deleted, long-name and volume-label entries are
// skipped); DFS_EOF at the end.
uint32_t DFS_GetNext(VOLINFO* volinfo, DIRINFO* dirinfo, DIRENT* dirent);
uint32_t DFS_OpenFile(VOLINFO* volinfo, const uint8_t* path, uint8_t mode, uint8_t* scratch, FILEINFO* fileinfo);
uint32_t DFS_ReadFile(FILEINFO* fileinfo, uint8_t* scratch, uint8_t* buffer, uint32_t* successcount, uint32_t len);
// Writes at the file position (the end), extends the file and rewrites
// its directory entry before returning; *successcount gets the bytes written.
uint32_t DFS_WriteFile(FILEINFO* fileinfo, uint8_t* scratch, const uint8_t* buffer, uint32_t* successcount,
                       uint32_t len);
// "name.ext" -> the 11-byte directory form: upper case, the first eight
// characters of the base name and three of the extension, space-padded.
void DFS_CanonicalToDir(uint8_t* dest, const uint8_t* src);
