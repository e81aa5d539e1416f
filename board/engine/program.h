// A natively built program for the host engine: its entry, its vector table,
// and a way back to the static state it had when loaded (a chip reset gives
// the program fresh RAM).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../chip/host/chip_host.h"
#include "elf_symbols.h"

namespace board {

// The writable memory (.data, .bss) of the loaded object holding a symbol,
// as it was when taken; Restore puts it back.
class StaticImage {
 public:
  static std::optional<StaticImage> Of(const void* symbol);
  void Restore();
  // A hash of what the static variables hold now.
  uint64_t Fingerprint() const;
  uintptr_t LoadBase() const { return load_base_; }

 private:
  struct Segment {
    uint8_t* addr;
    std::vector<uint8_t> image;
  };
  uintptr_t load_base_ = 0;
  std::vector<Segment> segments_;
};

class HostProgram {
 public:
  virtual ~HostProgram() = default;
  virtual std::string Name() const = 0;
  virtual void RestoreStatics() = 0;
  // A hash of the program's static variables now; nullopt when they cannot be seen.
  virtual std::optional<uint64_t> StaticsFingerprint() const { return std::nullopt; }
  // Runs the program from its reset handler with every access going to port.
  virtual void Run(ChipHostPort* port) = 0;
  virtual ChipHostHandler Vector(int exception) const = 0;
  virtual std::optional<std::vector<uint8_t>> ReadSymbolBytes(const std::string& name) const = 0;
};

// A program built as a shared object (NAME.so) from the firmware sources.
class SharedObjectProgram final : public HostProgram {
 public:
  // nullptr and a message when the file is missing or not such a program.
  static std::unique_ptr<SharedObjectProgram> Load(const std::string& path, std::string& error);
  ~SharedObjectProgram() override;
  std::string Name() const override { return name_; }
  void RestoreStatics() override { image_->Restore(); }
  std::optional<uint64_t> StaticsFingerprint() const override { return image_->Fingerprint(); }
  void Run(ChipHostPort* port) override { run_(port); }
  ChipHostHandler Vector(int exception) const override;
  std::optional<std::vector<uint8_t>> ReadSymbolBytes(const std::string& name) const override;

 private:
  SharedObjectProgram() = default;
  std::string name_;
  std::unique_ptr<ElfSymbols> symbols_;
  void* handle_ = nullptr;
  void (*run_)(ChipHostPort*) = nullptr;
  const ChipHostHandler* vectors_ = nullptr;
  std::optional<StaticImage> image_;
};

}  // namespace board
