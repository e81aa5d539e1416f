// The symbol table of an ELF file (32- or 64-bit, little-endian).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace board {

struct ElfSymbol {
  uint64_t value;
  uint64_t size;
};

class ElfSymbols {
 public:
  static std::unique_ptr<ElfSymbols> Read(const std::string& path, std::string& error);
  // Data or function symbol by name; local symbols count too.
  std::optional<ElfSymbol> Find(const std::string& name) const;

 private:
  std::unordered_map<std::string, ElfSymbol> symbols_;
};

}  // namespace board
