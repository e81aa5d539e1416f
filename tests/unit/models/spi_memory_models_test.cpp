// The function board's SPI memories as chips: their state files, write
// protection by the status register, the flash's erase rules.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/clock.h"
#include "models/fram.h"
#include "models/m95m02.h"
#include "models/mram.h"
#include "models/serial_flash.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Sends one chip-select frame and returns one byte for each byte sent, so an answer starts after
// the opcode and address: at index 1 for a status read, at index 4 for a read with a three-byte
// address. Zeros at the end of a frame only clock the answer out.
Bytes Frame(board::SpiDevice& chip, const Bytes& out) {
  chip.Select(true);
  Bytes in;
  for (uint8_t b : out) in.push_back(chip.Transfer(b, 0));
  chip.Select(false);
  return in;
}

TEST(SpiMemories, ContentsSurviveInTheStateFileAndAWrongSizeIsRefused) {
  board::Clock clock;
  std::vector<std::unique_ptr<board::SpiMemory>> chips;
  chips.push_back(std::make_unique<board::M95m02>(clock));
  chips.push_back(std::make_unique<board::Mram>(clock));
  chips.push_back(std::make_unique<board::Fram>(clock));
  chips.push_back(std::make_unique<board::SerialFlash>(clock));
  // Must list the same parts in the same order as chips, since chips[i] is saved and copies[i]
  // loads it.
  std::vector<std::unique_ptr<board::SpiMemory>> copies;
  copies.push_back(std::make_unique<board::M95m02>(clock));
  copies.push_back(std::make_unique<board::Mram>(clock));
  copies.push_back(std::make_unique<board::Fram>(clock));
  copies.push_back(std::make_unique<board::SerialFlash>(clock));
  for (size_t i = 0; i < chips.size(); i++) {
    board::SpiMemory& chip = *chips[i];
    Frame(chip, {0x06});
    // Write 0x42, 0x43 at address 0x000064, which the write enable in the frame before allows.
    Frame(chip, {0x02, 0x00, 0x00, 0x64, 0x42, 0x43});
    // Lets a write still in progress end before the state is saved.
    clock.AdvanceTo(clock.Now() + board::Millis(20));
    const std::string saved = chip.SaveState();
    std::string error;
    ASSERT_TRUE(copies[i]->LoadState(saved, error)) << chip.PartName() << ": " << error;
    // The first four bytes are 0xFF because the chip has nothing to answer during the opcode and
    // address.
    EXPECT_EQ(Frame(*copies[i], {0x03, 0x00, 0x00, 0x64, 0, 0}), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x42, 0x43}))
        << chip.PartName();
    EXPECT_FALSE(copies[i]->LoadState(saved.substr(1), error)) << chip.PartName();
    EXPECT_NE(error.find("state file holds"), std::string::npos) << error;
  }
}

TEST(SpiMemories, BlockProtectBitsRefuseWritesToTheProtectedPart) {
  board::Clock clock;
  board::M95m02 eeprom(clock);
  Frame(eeprom, {0x06});
  Frame(eeprom, {0x01, 0x04});  // BP0: the upper quarter
  clock.AdvanceTo(board::Millis(20));
  // The upper quarter of the 262144 bytes starts at 3 * 65536 = 196608, so upper lies 5 bytes
  // inside it and lower well below it.
  const uint32_t upper = 3 * 65536 + 5, lower = 65536;
  for (uint32_t at : {upper, lower}) {
    // Needed in each round, because the write enable drops after a write.
    Frame(eeprom, {0x06});
    Frame(eeprom, {0x02, uint8_t(at >> 16), uint8_t(at >> 8), uint8_t(at), 0x11});
    clock.AdvanceTo(clock.Now() + board::Millis(20));
  }
  EXPECT_EQ(eeprom.Contents()[upper], 0xFF);
  EXPECT_EQ(eeprom.Contents()[lower], 0x11);
  // Only BP0 (0x04) is left: WEL (0x02) and WIP (0x01) are both clear.
  EXPECT_EQ(Frame(eeprom, {0x05, 0})[1], 0x04) << "WEL dropped after the write";
}

TEST(SpiMemories, FlashNeedsWriteEnableForEveryEraseAndIsBusyMeanwhile) {
  board::Clock clock;
  board::SerialFlash flash(clock);
  // Planted directly in the array, so that an erase shows as a change from 0x00 to 0xFF.
  flash.Contents()[0x20000] = 0x00;
  Frame(flash, {0xD8, 0x02, 0x00, 0x00});  // no WREN: nothing happens
  EXPECT_EQ(flash.Contents()[0x20000], 0x00);
  Frame(flash, {0x06});
  // 0x021234 lies in the 64 KB sector from 0x020000 to 0x02FFFF, so the byte at its start is
  // erased too.
  Frame(flash, {0xD8, 0x02, 0x12, 0x34});  // any address within sector 2
  EXPECT_EQ(flash.Contents()[0x20000], 0xFF);
  // The array already reads as erased, but the chip stays busy until the clock has passed the
  // erase time.
  EXPECT_EQ(Frame(flash, {0x05, 0})[1] & 0x03, 0x01) << "WIP, WEL dropped";
  EXPECT_EQ(Frame(flash, {0x9F, 0, 0, 0}), (Bytes{0xFF, 0xFF, 0xFF, 0xFF})) << "busy: only RDSR answered";
  clock.AdvanceTo(board::SerialFlash::kSectorEraseTime + 1);
  EXPECT_EQ(Frame(flash, {0x9F, 0, 0, 0}), (Bytes{0xFF, 0x20, 0x20, 0x17}));
}

}  // namespace
