/*
 * Reads the named symbols of an ELF file into a hash map for lookup by name. Read loads the whole
 * file, checks the magic and picks by the class byte the header layouts Parse works with; Parse
 * then walks the sections and fills the map. Find consults only that map, so the file is not
 * needed after Read.
 */
#include "elf_symbols.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace board {

namespace {
template <typename Ehdr, typename Shdr, typename Sym>
bool Parse(const std::vector<uint8_t>& data, std::unordered_map<std::string, ElfSymbol>& out, std::string& error) {
  if (data.size() < sizeof(Ehdr)) return error = "truncated ELF header", false;
  Ehdr eh;
  std::memcpy(&eh, data.data(), sizeof eh);
  if (eh.e_shoff == 0 || eh.e_shentsize != sizeof(Shdr) ||
      eh.e_shoff + static_cast<uint64_t>(eh.e_shnum) * sizeof(Shdr) > data.size())
    return error = "no usable section table", false;
  std::vector<Shdr> sections(eh.e_shnum);
  std::memcpy(sections.data(), data.data() + eh.e_shoff, eh.e_shnum * sizeof(Shdr));
  for (const Shdr& sh : sections) {
    // Only SHT_SYMTAB counts, not the dynamic symbol table; sh_link is the index of the section
    // holding its names. A file without such a table still succeeds, with an empty map.
    if (sh.sh_type != SHT_SYMTAB || sh.sh_link >= sections.size()) continue;
    const Shdr& strtab = sections[sh.sh_link];
    if (sh.sh_offset + sh.sh_size > data.size() || strtab.sh_offset + strtab.sh_size > data.size())
      return error = "symbol table outside the file", false;
    const size_t count = sh.sh_size / sizeof(Sym);
    for (size_t i = 0; i < count; i++) {
      Sym s;
      std::memcpy(&s, data.data() + sh.sh_offset + i * sizeof(Sym), sizeof s);
      // An undefined symbol is only a reference to another object and has no address here.
      if (s.st_name >= strtab.sh_size || s.st_shndx == SHN_UNDEF) continue;
      const char* name = reinterpret_cast<const char*>(data.data() + strtab.sh_offset + s.st_name);
      const size_t max = strtab.sh_size - s.st_name;
      // The length is capped at the end of the string table, in case the name has no terminator.
      const std::string n(name, strnlen(name, max));
      // When a name repeats, as local symbols may, emplace keeps the first one found.
      if (!n.empty()) out.emplace(n, ElfSymbol{s.st_value, s.st_size});
    }
  }
  return true;
}
}  // namespace

std::unique_ptr<ElfSymbols> ElfSymbols::Read(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return nullptr;
  }
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < EI_NIDENT || std::memcmp(data.data(), ELFMAG, SELFMAG) != 0) {
    error = path + " is not an ELF file";
    return nullptr;
  }
  auto result = std::make_unique<ElfSymbols>();
  // Any class byte other than 64-bit is parsed with the 32-bit layouts.
  bool ok = data[EI_CLASS] == ELFCLASS64
                ? Parse<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(data, result->symbols_, error)
                : Parse<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(data, result->symbols_, error);
  if (!ok) {
    error = path + ": " + error;
    return nullptr;
  }
  return result;
}

std::optional<ElfSymbol> ElfSymbols::Find(const std::string& name) const {
  auto it = symbols_.find(name);
  if (it == symbols_.end()) return std::nullopt;
  return it->second;
}

}  // namespace board
