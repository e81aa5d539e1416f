// 8-bit NAND flash chip as it sees its bus cycles (command latch, address
// latch, data in, data out) and answers with its R/B line: read ID, page
// read, page program (bits only cleared), block erase (block back to 0xFF),
// status (bit 0 failed, bit 6 ready, bit 7 not write-protected) and reset.
// The ID's second byte chooses the geometry: large-page chips decode page,
// spare and block size from the fourth byte; 0x73/0x75/0x76/0x79 are
// small-page chips (512 + 16 bytes, 32 pages a block, sequential read).
// Contents are kept sparsely: only pages that are not erased.
// Not modelled: the write-protect and chip-enable pins, cache and
// two-plane operations, random data in/out, copy-back, bad blocks, the busy
// time between pages of a small-page sequential read.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/faults.h"
#include "core/part.h"

namespace board {

struct NandGeometry {
  uint32_t page_size = 0;   // data area
  uint32_t spare_size = 0;  // spare area after it
  uint32_t pages_per_block = 0;
  uint32_t pages = 0;       // whole chip
  int column_cycles = 0;
  int row_cycles = 0;
  bool small_page = false;
  uint32_t PageBytes() const { return page_size + spare_size; }
};

class NandFlash : public Part {
 public:
  using Id = std::array<uint8_t, 5>;
  // Samsung K9F1G08U0: 1 Gbit, 2048 + 64-byte pages, 64 pages a block.
  static constexpr Id kDefaultId = {0xEC, 0xF1, 0x00, 0x95, 0x40};
  // Typical times of that data sheet.
  static constexpr SimTime kReadTime = Micros(25);
  static constexpr SimTime kProgramTime = Micros(250);
  static constexpr SimTime kEraseTime = Millis(2);
  static constexpr SimTime kResetTime = Micros(5);
  static constexpr uint8_t kStatusFail = 0x01, kStatusReady = 0x40, kStatusNotProtected = 0x80;

  // Five ID bytes as ten hex digits ("ECF1009540"); nullopt and a message otherwise.
  static std::optional<Id> ParseId(std::string_view hex, std::string& error);
  static std::string IdText(const Id& id);
  // The chip an ID describes; nullopt and a message for a device code we do not know.
  static std::optional<NandGeometry> GeometryOf(const Id& id, std::string& error);

  NandFlash(Clock& clock, const FaultSet& faults, const Id& id, const NandGeometry& geometry);
  std::string PartName() const override { return "NAND flash"; }
  // The chip has no reset line from the microcontroller; losing power ends any operation.
  void PowerOff(SimTime off) override;
  std::string StateFileName() const override { return "nand-flash.txt"; }
  bool LoadState(const std::string& bytes, std::string& error) override;
  std::string SaveState() const override;
  std::string FreshState() const override { return "an erased NAND flash"; }

  // Bus cycles.
  void Command(uint8_t cmd);
  void Address(uint8_t byte);
  void WriteData(uint8_t byte);
  uint8_t ReadData();
  bool Ready() const { return busy_event_ == Clock::kNoEvent; }
  // Ends the operation in progress now: the bus controller holds a read
  // strobe until R/B reports ready (the wait itself is not counted).
  void FinishBusy();

  const Id& ChipId() const { return id_; }
  const NandGeometry& Geometry() const { return geo_; }
  // A page (data + spare) as stored; all 0xFF when erased.
  std::vector<uint8_t> Page(uint32_t row) const;
  size_t StoredPages() const { return pages_.size(); }
  // Every cycle as the chip took it ("C 90", "A 00", "W 12", "R 12"; a
  // command the chip ignored is "C 50 ignored"), for tests.
  void OnCycle(std::function<void(const std::string&)> cb) { on_cycle_ = std::move(cb); }

 private:
  enum class Mode { kIdle, kReadAddress, kReadData, kProgramAddress, kProgramData, kEraseAddress, kStatus, kIdAddress, kId };
  void Trace(const std::string& what);
  void StartBusy(SimTime t, std::function<void()> done);
  void CompleteBusy();
  uint32_t AddressColumn() const;
  uint32_t AddressRow() const;
  int AddressCycles() const { return geo_.column_cycles + geo_.row_cycles; }
  void LoadPage(uint32_t row);
  void FinishReadAddress();

  Clock& clock_;
  const FaultSet& faults_;
  Id id_;
  NandGeometry geo_;
  std::map<uint32_t, std::vector<uint8_t>> pages_;  // row -> page + spare, only pages not erased
  Mode mode_ = Mode::kIdle;
  std::vector<uint8_t> addr_;
  std::vector<uint8_t> reg_;  // page register
  uint32_t column_ = 0, row_ = 0;
  uint32_t small_area_ = 0;  // small-page pointer: 0 area A, 256 area B, 512 area C
  unsigned id_pos_ = 0;
  uint8_t status_fail_ = 0;
  Clock::EventId busy_event_ = Clock::kNoEvent;
  std::function<void()> busy_done_;  // what the operation in progress does at its end
  std::function<void(const std::string&)> on_cycle_;
};

}  // namespace board
