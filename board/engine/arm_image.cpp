/*
 * Turns an ELF program into a full-size picture of the chip's flash, refusing whatever the chip
 * could not run. ArmImagePath picks the file; ArmImage::Load reads it whole, then checks the
 * identification bytes, header, program headers, segments and vector table in that order. Each
 * check makes the reads after it valid, so the order matters. The first failure puts one line in
 * `error` and returns null, so a caller gets no half-filled image.
 */
#include "arm_image.h"

#include <elf.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/bus.h"

namespace board {

namespace {
using Map = ArmMemoryMap;

std::string MachineName(uint16_t machine) {
  switch (machine) {
    case EM_386: return "x86";
    case EM_X86_64: return "x86-64";
    case EM_AARCH64: return "AArch64";
    case EM_RISCV: return "RISC-V";
    case EM_MIPS: return "MIPS";
    case EM_PPC: return "PowerPC";
    default: return "ELF machine " + std::to_string(machine);
  }
}

// Copies through memcpy because `at` need not be aligned for a uint32_t. There is no bounds check:
// at + 4 must lie within bytes.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + at, sizeof v);
  return v;
}

// The end shown is the last byte, not the one after it: 0x100 bytes at 0x08000000 end at
// 0x080000FF. A size of 0 would wrap below the start, so callers skip empty segments first.
std::string Range(uint32_t addr, uint64_t size) {
  return Hex(addr) + "-" + Hex(static_cast<uint32_t>(addr + size - 1)) + " (" + std::to_string(size) + " bytes)";
}
}  // namespace

std::string ArmImagePath(const std::string& name) {
  const char* env = std::getenv("BOARDSIM_ARM_DIR");
  const std::string dirs = env && *env ? env : BOARD_ARM_BIN_DIR;
  // Folders separated by ':' (the shipped images, the test programs' ...): the first that holds the image.
  std::string first;
  // With no ':' left, find gives npos and min cuts it to the length, so the last folder is handled
  // like the others. For "a:b" `at` goes 0, 2, 4, and 4 > 3 ends the loop.
  for (size_t at = 0; at <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string path = (std::filesystem::path(dirs.substr(at, end - at)) / (name + ".elf")).string();
    std::error_code ec;
    // The error_code form makes an unreadable folder count as a miss instead of throwing.
    if (std::filesystem::exists(path, ec)) return path;
    if (first.empty()) first = path;
    at = end + 1;
  }
  return first;
}

std::unique_ptr<ArmImage> ArmImage::Load(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return nullptr;
  }
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto fail = [&](const std::string& why) {
    error = path + ": " + why;
    return nullptr;
  };
  // The size test comes first: it also covers the EI_DATA and EI_CLASS bytes read below.
  if (data.size() < EI_NIDENT || std::memcmp(data.data(), ELFMAG, SELFMAG) != 0) return fail("not an ELF file");
  const bool big_endian = data[EI_DATA] == ELFDATA2MSB;
  if (data.size() < sizeof(Elf32_Ehdr)) return fail("truncated ELF header");
  // e_machine sits at offset 18 in 32-bit and 64-bit headers alike, so the machine can be named
  // before the class is known. A big-endian ARM file stores 00 28, read here as 0x2800 and swapped
  // to 0x0028 (EM_ARM, 40).
  uint16_t machine = static_cast<uint16_t>(data[18] | (data[19] << 8));
  if (big_endian) machine = static_cast<uint16_t>((machine >> 8) | (machine << 8));
  if (machine != EM_ARM) return fail("not an ARM image: it is built for " + MachineName(machine));
  if (data[EI_CLASS] != ELFCLASS32 || big_endian)
    return fail(std::string("a ") + (data[EI_CLASS] == ELFCLASS32 ? "32" : "64") + "-bit " +
                (big_endian ? "big" : "little") + "-endian image; the chip runs 32-bit little-endian code");

  Elf32_Ehdr eh;
  std::memcpy(&eh, data.data(), sizeof eh);
  // The sum is done in 64 bits, so a huge e_phoff cannot wrap and pass. The entry size must match
  // because the loop steps by sizeof(Elf32_Phdr).
  if (eh.e_phentsize != sizeof(Elf32_Phdr) || eh.e_phnum == 0 ||
      eh.e_phoff + static_cast<uint64_t>(eh.e_phnum) * sizeof(Elf32_Phdr) > data.size())
    return fail("no program headers to load");

  auto image = std::unique_ptr<ArmImage>(new ArmImage);
  image->path_ = path;
  image->flash_.assign(Map::kFlashSize, 0xFF);
  bool vectors_loaded = false;
  for (unsigned i = 0; i < eh.e_phnum; i++) {
    Elf32_Phdr ph;
    std::memcpy(&ph, data.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
    if (ph.p_type != PT_LOAD || ph.p_memsz == 0) continue;
    // Where it runs must be flash or RAM; what it loads must go to flash.
    if (!Map::InFlash(ph.p_vaddr, ph.p_memsz) && !Map::InRam(ph.p_vaddr, ph.p_memsz))
      return fail("segment " + Range(ph.p_vaddr, ph.p_memsz) + " does not fit the memory map (flash " +
                  Hex(Map::kFlashBase) + ", 128 KiB; RAM " + Hex(Map::kRamBase) + ", 32 KiB)");
    // A segment such as .bss takes up memory but has no bytes in the file, so there is nothing to
    // put in flash.
    if (ph.p_filesz == 0) continue;
    // p_paddr is the load address, p_vaddr the run address: .data runs in RAM, but its initial
    // values are stored in flash.
    if (!Map::InFlash(ph.p_paddr, ph.p_filesz))
      return fail("segment " + Range(ph.p_paddr, ph.p_filesz) + " does not fit the flash (" + Hex(Map::kFlashBase) +
                  ", 128 KiB)");
    if (static_cast<uint64_t>(ph.p_offset) + ph.p_filesz > data.size()) return fail("truncated segment data");
    std::memcpy(image->flash_.data() + (ph.p_paddr - Map::kFlashBase), data.data() + ph.p_offset, ph.p_filesz);
    // Both vector words must come from one segment starting exactly at the base; otherwise the
    // 0xFF fill could be taken for them.
    if (ph.p_paddr == Map::kFlashBase && ph.p_filesz >= 8) vectors_loaded = true;
  }
  const std::string no_table = "no vector table at the flash base " + Hex(Map::kFlashBase);
  if (!vectors_loaded) return fail(no_table);
  const uint32_t sp = Word(image->flash_, 0), reset = Word(image->flash_, 4);
  // The stack grows down and decrements before it stores, so the address just past RAM,
  // 0x20008000, is allowed while the RAM base itself is not.
  if (sp <= Map::kRamBase || sp > Map::kRamBase + Map::kRamSize || sp % 4 != 0)
    return fail(no_table + ": its first word " + Hex(sp) + " is no stack address in RAM");
  // Bit 0 marks Thumb code and is not part of the address: 0x080000C1 starts at 0x080000C0, where
  // one halfword must fit in flash.
  if (!(reset & 1) || !Map::InFlash(reset & ~1u, 2))
    return fail(no_table + ": its reset vector " + Hex(reset) + " is no Thumb code address in flash");

  // A stripped image still runs; it only has no symbols to read.
  std::string symbol_error;
  image->symbols_ = ElfSymbols::Read(path, symbol_error);
  // Symbols() dereferences this pointer without a test, so it must never stay null.
  if (!image->symbols_) image->symbols_ = std::make_unique<ElfSymbols>();
  return image;
}

}  // namespace board
