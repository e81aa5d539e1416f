// The function board's SPI drivers (M95M02, MRAM, F-RAM, serial flash,
// MCP23S18) through SSP1 and the chip-select decoder to the chip models.
// A recorder in front of a chip shows the frames on the bus.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "M95M02.h"
#include "clk.h"
#include "fram.h"
#include "itmr.h"
#include "mcp23s18.h"
#include "models/cs_decoder.h"
#include "models/fram.h"
#include "models/m95m02.h"
#include "models/mcp23s18.h"
#include "models/mram.h"
#include "models/serial_flash.h"
#include "module_harness.h"
#include "mram.h"
#include "multiplexer.h"
#include "sflash.h"
#include "spi.h"

namespace {

using Bytes = std::vector<uint8_t>;
using board::Millis;
using board::Seconds;

// Passes every byte to the chip behind it and keeps each frame (select to
// deselect) that carried bytes.
class Recorder : public board::SpiDevice {
 public:
  // Keeps only a reference, so the chip must outlive the recorder's use.
  explicit Recorder(board::SpiDevice& chip) : chip_(chip) {}
  // The chip sees the select edge first. Collection starts afresh at each selection, and a
  // selection without any bytes leaves no frame.
  void Select(bool selected) override {
    chip_.Select(selected);
    if (selected) current_.clear();
    if (!selected && !current_.empty()) frames.push_back(current_);
  }
  // Only the master's bytes are kept, so the filler bytes sent to clock an answer out appear in
  // the frames too. The chip's answer passes through unchanged.
  uint8_t Transfer(uint8_t mosi, unsigned mode) override {
    current_.push_back(mosi);
    return chip_.Transfer(mosi, mode);
  }
  std::vector<Bytes> frames;

 private:
  board::SpiDevice& chip_;
  Bytes current_;
};

// Runs `body` after the clock, tick, decoder and SPI set-up, with a
// recorder in front of the part on decoder output `output` (-1: none).
std::unique_ptr<test::ModuleHarness> RunSpi(const std::function<void(board::Board&)>& body, int output = -1,
                                            std::unique_ptr<Recorder>* recorder = nullptr,
                                            board::SimTime limit = Seconds(60)) {
  auto h = std::make_unique<test::ModuleHarness>([&](board::Board& b) {
    clk_CoreConfig();
    itmr_Init();
    multiplexer_Init();
    MULTI_CS_HIGH;
    spi_Init();
    body(b);
  });
  board::Board& b = h->Board();
  if (output >= 0) {
    // Indexed by decoder output. Only 6, 7, 9, 11 and 12 are filled in; another output would
    // dereference a null pointer below. With an output given, `recorder` must not be null either.
    board::SpiDevice* parts[16] = {};
    parts[6] = &b.Get<board::M95m02>();
    parts[7] = &b.Get<board::Fram>();
    parts[9] = &b.Get<board::Mram>();
    parts[11] = &b.Get<board::SerialFlash>();
    parts[12] = &b.Get<board::Mcp23s18>();
    *recorder = std::make_unique<Recorder>(*parts[output]);
    // The decoder now talks to the recorder instead of the chip. This has to come before RunToEnd,
    // and the caller's pointer has to keep the recorder alive while the program runs.
    b.Get<board::CsDecoder>().Attach(output, **recorder);
  }
  EXPECT_TRUE(h->RunToEnd(limit));
  EXPECT_EQ(b.Log().Count(board::AccessIssue::FirmwareError), 0u);
  return h;
}

TEST(FuncEeprom, WriteSendsWriteEnableInAFrameOfItsOwn) {
  std::unique_ptr<Recorder> rec;
  uint8_t back = 0, during = 0;
  board::SimTime written = 0, readable = 0;
  auto h = RunSpi(
      [&](board::Board& b) {
        M95M02_write(0x012345, 0xAB);
        // M95M02_write returns while the chip is still programming, so this marks the start of the
        // write cycle.
        written = b.GetClock().Now();
        during = M95M02_read(0x012345);  // within the write cycle: the chip does not answer
        while (M95M02_getWIP()) {
        }
        readable = b.GetClock().Now();
        back = M95M02_read(0x012345);
      },
      6, &rec);
  ASSERT_GE(rec->frames.size(), 3u);
  // 0x06 is write enable. The chip accepts it when the select line is released, so the write
  // command has to follow in a new frame.
  EXPECT_EQ(rec->frames[0], (Bytes{0x06}));
  // Write command 0x02, the address high byte first, then the data.
  EXPECT_EQ(rec->frames[1], (Bytes{0x02, 0x01, 0x23, 0x45, 0xAB}));
  EXPECT_EQ(during, 0xFF);
  EXPECT_EQ(back, 0xAB);
  EXPECT_NEAR(static_cast<double>(readable - written) / board::kTicksPerMs, 10.0, 0.5) << "write cycle time";
  EXPECT_EQ(h->Board().Get<board::M95m02>().Contents()[0x012345], 0xAB);
}

TEST(FuncEeprom, BufferWritesWrapWithinTheirPageAndNeedWriteEnable) {
  const unsigned char data[4] = {1, 2, 3, 4};
  Bytes page;
  auto h = RunSpi([&](board::Board&) {
    M95M02_write_buffer(0x0001FE, data, 4);  // no WREN: ignored by the chip
    itmr_Delay(11);
    // M95M02_write_buffer does not send write enable itself, unlike M95M02_write, and the chip
    // drops the enable after each completed write, so every buffer write needs its own.
    M95M02_commandWREN();
    M95M02_write_buffer(0x0001FE, data, 4);
    // Longer than the 10 ms write cycle, during which the chip would not answer a read.
    itmr_Delay(11);
    unsigned char got[4];
    M95M02_read_buffer(0x000100, got, 2);
    page.assign(got, got + 2);
    M95M02_read_buffer(0x0001FE, got, 2);
    page.insert(page.end(), got, got + 2);
  });
  // Pages are 256 bytes: 1 and 2 land at 0x1FE and 0x1FF, and the address then wraps to 0x100 and
  // 0x101 for 3 and 4.
  EXPECT_EQ(page, (Bytes{3, 4, 1, 2})) << "0x1FE, 0x1FF, then back to 0x100 of the same page";
  // Without the wrap, 0x200 would hold the 3; 0xFF is the erased state.
  EXPECT_EQ(h->Board().Get<board::M95m02>().Contents()[0x200], 0xFF) << "the next page untouched";
}

TEST(FuncEeprom, IdentificationPageAndItsLock) {
  const unsigned char id[4] = {'K', 'V', 'R', '7'};
  const unsigned char other[4] = {'X', 'X', 'X', 'X'};
  // The lock bytes start at 0xEE, a value neither check expects, so a status read that stored
  // nothing would fail.
  unsigned char first = 0, after_lock = 0, lock = 0xEE, lock_before = 0xEE;
  RunSpi([&](board::Board&) {
    M95M02_commandWREN();
    M95M02_writeIDPage(0x5A, id, 4);
    itmr_Delay(11);
    first = eeprom_id();
    M95M02_readLockStatus(&lock_before);
    M95M02_commandWREN();
    M95M02_lockID();
    itmr_Delay(11);
    M95M02_readLockStatus(&lock);
    // Enabled as for the first write, so that the lock alone can be the reason the new bytes are
    // refused.
    M95M02_commandWREN();
    M95M02_writeIDPage(0x5A, other, 4);
    itmr_Delay(11);
    after_lock = eeprom_id();
  });
  EXPECT_EQ(first, '7') << "the fourth byte from 0x5A";
  EXPECT_EQ(lock_before, 0x00);
  EXPECT_EQ(lock, 0x01);
  EXPECT_EQ(after_lock, '7') << "a locked page keeps its contents";
}

TEST(FuncMram, BytesWrittenAreReadBackAtOnce) {
  Bytes back;
  std::unique_ptr<Recorder> rec;
  auto h = RunSpi(
      [&](board::Board&) {
        // The data comes first and the address second, the reverse of M95M02_write. Addresses 0,
        // 25, 50, 75 and 100 get 7, 32, 57, 82 and 107.
        for (unsigned a = 0; a <= 100; a += 25) mram_WriteByte(static_cast<unsigned char>(a + 7), a);
        for (unsigned a = 0; a <= 100; a += 25) back.push_back(mram_ReadByte(a));
      },
      9, &rec);
  EXPECT_EQ(back, (Bytes{7, 32, 57, 82, 107}));
  ASSERT_GE(rec->frames.size(), 3u);
  EXPECT_EQ(rec->frames[0], (Bytes{0x06}));
  EXPECT_EQ(rec->frames[1], (Bytes{0x02, 0x00, 0x00, 0x00, 7}));
  // 0x05 reads the status register, and 0xA5 is the filler that clocks the answer out.
  EXPECT_EQ(rec->frames[2], (Bytes{0x05, 0xA5})) << "status read once: ready at once";
  EXPECT_EQ(h->Board().Get<board::Mram>().Contents()[100], 107);
}

TEST(FuncFram, IdentifierAndBytes) {
  unsigned int id = 0;
  unsigned char a = 0, b = 0;
  RunSpi([&](board::Board&) {
    id = fram_id();
    // Data first, then the address, as for the MRAM. Two different values show that the addresses
    // are told apart.
    fram_WriteByte(0x5C, 100);
    fram_WriteByte(0xFF, 0);
    a = fram_ReadByte(100);
    b = fram_ReadByte(0);
  });
  EXPECT_EQ(id, 0xC22400u);
  EXPECT_EQ(a, 0x5C);
  EXPECT_EQ(b, 0xFF);
}

TEST(FuncSflash, SectorEraseProgramAndReadBack) {
  unsigned int id = 0;
  Bytes erased, text, anded;
  board::SimTime erase_took = 0;
  auto h = RunSpi(
      [&](board::Board& b) {
        id = sFLASH_ReadID();
        const unsigned char hello[5] = {'H', 'e', 'l', 'l', 'o'};
        // Programs the start of the sector first, so that the erase has something to clear. The 3
        // is a sector number, not a byte address.
        sFLASH_WriteBuffer(hello, 3, 5);
        const board::SimTime t0 = b.GetClock().Now();
        // Returns only when the chip has finished, so the clock difference is the whole erase
        // time.
        sFLASH_EraseSector(3);
        erase_took = b.GetClock().Now() - t0;
        unsigned char got[8];
        sFLASH_ReadBuffer(got, 3, 8);
        erased.assign(got, got + 8);
        sFLASH_WriteBuffer(hello, 3, 5);
        // Reads one byte past the text; it must still be 0xFF from the erase.
        sFLASH_ReadBuffer(got, 3, 6);
        text.assign(got, got + 6);
        const unsigned char mask[1] = {0x0F};
        sFLASH_WriteBuffer(mask, 3, 1);  // without an erase: bits only cleared
        sFLASH_ReadBuffer(got, 3, 1);
        anded.assign(got, got + 1);
      },
      -1, nullptr, Seconds(60));
  EXPECT_EQ(id, static_cast<unsigned int>(sFLASH_M25P64_ID));
  EXPECT_EQ(erased, Bytes(8, 0xFF));
  EXPECT_EQ(text, (Bytes{'H', 'e', 'l', 'l', 'o', 0xFF}));
  // Programming can only turn ones into zeros, so the cell keeps the AND of both values: 0x48 &
  // 0x0F = 0x08.
  EXPECT_EQ(anded, (Bytes{'H' & 0x0F}));
  EXPECT_NEAR(static_cast<double>(erase_took) / board::kTicksPerMs, 1000.0, 5.0) << "WIP polled through the erase";
  const auto& mem = h->Board().Get<board::SerialFlash>().Contents();
  EXPECT_EQ(mem[3 * 0x10000], 'H' & 0x0F) << "sector 3 starts at 3 x 64 KiB";
}

TEST(FuncExpander, InitSetsDirectionsPullUpsAndAllOutputsHigh) {
  auto h = RunSpi([&](board::Board&) { mcp23s18_Init(); });
  auto& x = h->Board().Get<board::Mcp23s18>();
  EXPECT_EQ(x.Register(board::Mcp23s18::kIodirA), 0x00);
  EXPECT_EQ(x.Register(0x01), 0x80) << "B7 input";
  EXPECT_EQ(x.Register(board::Mcp23s18::kGppuA), 0xFF);
  // Bit 15 is pin B7, the one input; the other fifteen pins are outputs.
  EXPECT_EQ(x.OutputMask(), 0x7FFF);
  // The outputs are driven high, and B7 is high through its pull-up.
  EXPECT_EQ(x.Levels(), 0xFFFF);
}

// The low byte goes to port A at register 0x12 and the high byte to port B at 0x13. WriteBit reads
// port B first, and since B7 reads high, setting bit 9 writes 0x02 | 0x80 = 0x82. WriteAllGPIO
// puts its byte on bits 3 to 10: 0xFF << 3 is 0x07F8, so A gets 0xF8 and B gets 0x07 | 0x80 =
// 0x87.
TEST(FuncExpander, PortWordsAndSingleBits) {
  struct Case {
    const char* what;
    std::function<void()> call;
    uint16_t levels;
    std::vector<Bytes> writes;  // write frames after the call started
  } cases[] = {
      {"WritePORTS(0xAA55)", [] { mcp23s18_WritePORTS(0xAA55); }, 0xAA55, {{0x40, 0x12, 0x55}, {0x40, 0x13, 0xAA}}},
      {"WriteBit(9, 1) on 0x0000", [] {
         mcp23s18_WritePORTS(0x0000);
         mcp23s18_WriteBit(9, 1);
       },
       0x8200, {{0x40, 0x12, 0x00}, {0x40, 0x13, 0x00}, {0x40, 0x13, 0x82}}},
      {"WriteAllGPIO(0xFF) on 0x0000", [] {
         mcp23s18_WritePORTS(0x0000);
         mcp23s18_WriteAllGPIO(0xFF);
       },
       0x87F8, {{0x40, 0x12, 0x00}, {0x40, 0x13, 0x00}, {0x40, 0x12, 0xF8}, {0x40, 0x13, 0x87}}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Recorder> rec;
    size_t from = 0;
    auto h = RunSpi(
        [&](board::Board&) {
          mcp23s18_Init();
          // Taken after the set-up, so that the frames of mcp23s18_Init are not compared.
          from = rec->frames.size();
          c.call();
        },
        12, &rec);
    std::vector<Bytes> writes;
    // 0x40 is the chip's write opcode and 0x41 its read opcode, so the reads made to change single
    // bits are left out.
    for (size_t i = from; i < rec->frames.size(); i++)
      if (rec->frames[i][0] == 0x40) writes.push_back(rec->frames[i]);
    EXPECT_EQ(writes, c.writes) << c.what;
    // B7 is the input with its pull-up: it reads high whatever is written.
    EXPECT_EQ(h->Board().Get<board::Mcp23s18>().Levels(), c.levels) << c.what;
  }
}

TEST(FuncExpander, SwitchThreeIsPinB7) {
  unsigned char open = 9, pressed = 9;
  RunSpi([&](board::Board& b) {
    mcp23s18_Init();
    open = mcp23s18_ReadSW3();
    // Pin 15 is B7. Driving it low overcomes the pull-up, as a closed switch does, so pressed
    // reads as 0.
    b.Get<board::Mcp23s18>().DriveInput(15, false);
    pressed = mcp23s18_ReadSW3();
  });
  EXPECT_EQ(open, 1);
  EXPECT_EQ(pressed, 0);
}

}  // namespace
