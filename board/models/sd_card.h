// microSD card in SPI mode over an SdImage: the SD Physical Layer commands
// CMD0, CMD1 (MMC), CMD8, CMD9, CMD10, CMD13, CMD16, CMD17, CMD24, CMD55/
// ACMD41, CMD58, CMD59 with R1/R2/R3/R7 answers, an idle phase of a few
// ACMD41 (CMD1) tries, CRC7 checked on CMD0 and CMD8 (every command with
// CMD59 on), data CRC16 on every read block and, with CMD59 on, checked on
// writes; a short busy phase after each write; CSD and CID that match the
// image. Card types: SDSC v1, SDSC v2, SDHC, MMC.
// Not modelled: multi-block commands, erase, lock, SD bus mode, timing in
// time (waits are counted in bytes), the card's current draw.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/faults.h"
#include "core/part.h"
#include "core/trace.h"
#include "sd_image.h"
#include "spi_device.h"

namespace board {

std::optional<SdType> ParseSdType(const std::string& name);
inline constexpr const char* kSdTypeNames = "sdsc1, sdsc2, sdhc, mmc";

class SdCard : public Part, public SpiDevice {
 public:
  static constexpr int kIdleTries = 4;   // ACMD41 / CMD1 answers with "idle" before "ready"
  static constexpr int kBusyBytes = 16;  // bytes of busy after an accepted block
  static constexpr SimTime kSlowWriteBusy = Millis(240);  // fault sd-slow-write

  // The image may be null: an empty socket.
  SdCard(SdType type, std::shared_ptr<SdImage> image, const FaultSet& faults, const Clock& clock);
  std::string PartName() const override { return "SDCARD"; }
  void PowerOff(SimTime) override { PowerUp(); }

  void Select(bool selected) override;
  uint8_t Transfer(uint8_t mosi, unsigned mode) override;
  // `spi` traces: each command by name with its argument and R1.
  void SetTracer(Tracer& trace) { trace_ = &trace; }

  // Scenario: take the card out of the socket / put it back (power-up state).
  void Eject() { inserted_ = false; PowerUp(); }
  void Insert() { inserted_ = image_ != nullptr; PowerUp(); }
  // Another card: its image and type (registers follow the image).
  void Insert(std::shared_ptr<SdImage> image, SdType type);
  bool Present() const { return inserted_ && !faults_.Has(Fault::kSdAbsent); }
  SdType Type() const { return type_; }
  const std::array<uint8_t, 16>& Csd() const { return csd_; }
  const std::array<uint8_t, 16>& Cid() const { return cid_; }
  // Bytes the card reports: what the CSD can express of the image.
  uint64_t Capacity() const { return capacity_; }
  uint64_t BlocksRead() const { return blocks_read_; }
  uint64_t BlocksWritten() const { return blocks_written_; }
  // A damaged card that echoes CMD8's check pattern wrongly (bits XORed).
  void SetCheckPatternXor(uint8_t x) { check_xor_ = x; }
  // A card that wears out: after `blocks` more accepted writes, every
  // written block is answered 0x0D (nullopt: no limit).
  void SetWriteBudget(std::optional<uint64_t> blocks) { write_budget_ = blocks; }
  // A slow card: each accepted block keeps MISO low (busy) this long
  // (0: the short busy phase of kBusyBytes).
  void SetWriteBusy(SimTime busy) { write_busy_ = busy; }
  // A card that leaves CMD8 unanswered instead of calling it illegal.
  void SetCmd8Silent(bool silent) { cmd8_silent_ = silent; }
  // Commands in the order received (index only), for tests of the driver.
  const std::vector<std::pair<uint8_t, uint32_t>>& Commands() const { return commands_; }

 private:
  void TraceCommand(uint8_t cmd, uint32_t arg, bool app);
  Tracer* trace_ = nullptr;
  enum class Phase { kCommand, kWriteToken, kWriteData };
  void PowerUp();
  void Execute(uint8_t cmd, uint32_t arg, uint8_t crc);
  void Respond(std::initializer_list<uint8_t> bytes);
  void QueueBlock(const uint8_t* data, size_t n);
  bool AddressOk(uint32_t arg, uint64_t& block, uint8_t& r1) const;
  void FinishWrite();
  void BuildRegisters();
  bool V2() const { return type_ == SdType::kSdsc2 || type_ == SdType::kSdhc; }

  SdType type_;
  std::shared_ptr<SdImage> image_;
  const FaultSet& faults_;
  const Clock& clock_;
  bool inserted_;
  uint64_t capacity_ = 0;
  std::array<uint8_t, 16> csd_{}, cid_{};

  // Protocol state.
  bool spi_mode_ = false, idle_ = true, app_cmd_ = false, crc_on_ = false, stuck_busy_ = false;
  int init_tries_ = 0;
  Phase phase_ = Phase::kCommand;
  std::array<uint8_t, 6> cmd_{};
  size_t cmd_len_ = 0;
  std::deque<uint8_t> out_;
  std::vector<uint8_t> rx_block_;
  uint64_t write_block_ = 0;
  uint64_t blocks_read_ = 0, blocks_written_ = 0;
  std::vector<std::pair<uint8_t, uint32_t>> commands_;
  uint8_t check_xor_ = 0;
  SimTime write_busy_ = 0, busy_until_ = 0;
  bool cmd8_silent_ = false;
  std::optional<uint64_t> write_budget_;
};

// SD CRCs: CRC-7 (x^7 + x^3 + 1) and CRC-16-CCITT (0x1021, initial 0).
uint8_t SdCrc7(const uint8_t* data, size_t n);
uint16_t SdCrc16(const uint8_t* data, size_t n);

}  // namespace board
