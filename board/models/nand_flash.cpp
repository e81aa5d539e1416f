/*
 * Runs the chip as a state machine fed by bus cycles: a command byte picks the mode, address bytes
 * gather in addr_, and data bytes pass through the page register reg_ at column_. Reads, programs
 * and erases reach the page store pages_ only when their busy time ends, in the closure that
 * StartBusy keeps and CompleteBusy runs. Until then only the status and reset commands are taken.
 * The geometry must be worked out from the ID before construction, because it sizes the register
 * and splits addresses into column and row. Saved state is text tied to the chip's ID.
 */
#include "nand_flash.h"

#include <cstdio>
#include <sstream>

namespace board {

namespace {

enum : uint8_t {
  kCmdRead = 0x00, kCmdReadB = 0x01, kCmdReadC = 0x50, kCmdReadConfirm = 0x30, kCmdProgram = 0x80,
  kCmdProgramConfirm = 0x10, kCmdErase = 0x60, kCmdEraseConfirm = 0xD0, kCmdStatus = 0x70, kCmdId = 0x90,
  kCmdReset = 0xFF
};

struct SmallPageChip {
  uint8_t device;
  uint32_t mib;
};
constexpr SmallPageChip kSmallPage[] = {{0x73, 16}, {0x75, 32}, {0x76, 64}, {0x79, 128}};

struct LargePageChip {
  uint8_t device;
  uint32_t mib;
};
constexpr LargePageChip kLargePage[] = {{0xF1, 128}, {0xA1, 128}, {0xDA, 256}, {0xAA, 256},
                                        {0xDC, 512}, {0xAC, 512}, {0xD3, 1024}, {0xA3, 1024}};

std::string Hex2(uint8_t b) {
  char s[3];
  std::snprintf(s, sizeof s, "%02X", b);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 65536 pages still fit two address bytes: device 0x75 has 32 * 2048 = 65536 pages and takes 2
// cycles, 0x76 has 131072 and takes 3.
int RowCycles(uint32_t pages) { return pages > 65536 ? 3 : 2; }

}  // namespace

std::optional<NandFlash::Id> NandFlash::ParseId(std::string_view hex, std::string& error) {
  Id id{};
  // The prefix goes only when ten characters remain after it; a ten-character text that starts
  // with 0x keeps it and fails on the x.
  if (hex.size() == 12 && (hex.substr(0, 2) == "0x" || hex.substr(0, 2) == "0X")) hex.remove_prefix(2);
  bool ok = hex.size() == 10;
  // Testing ok first keeps the loop from indexing a text of the wrong length.
  for (size_t i = 0; ok && i < 5; i++) {
    const int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) ok = false;
    else id[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  if (!ok) {
    error = "NAND ID \"" + std::string(hex) + "\" is not five bytes in hex: give ten hex digits, maker code first (e.g. " +
            IdText(kDefaultId) + ")";
    return std::nullopt;
  }
  return id;
}

std::string NandFlash::IdText(const Id& id) {
  std::string s;
  for (uint8_t b : id) s += Hex2(b);
  return s;
}

std::optional<NandGeometry> NandFlash::GeometryOf(const Id& id, std::string& error) {
  NandGeometry g;
  for (const SmallPageChip& c : kSmallPage)
    if (c.device == id[1]) {
      g.page_size = 512;
      g.spare_size = 16;
      g.pages_per_block = 32;
      // 2048 pages of 512 data bytes make one MiB; the spare bytes are not counted in the chip's
      // size.
      g.pages = c.mib * 2048;
      g.column_cycles = 1;
      g.row_cycles = RowCycles(g.pages);
      g.small_page = true;
      return g;
    }
  for (const LargePageChip& c : kLargePage)
    if (c.device == id[1]) {
      // Fourth ID byte: page 1 KiB << bits 1-0, spare 8 or 16 bytes per 512 (bit 2), block 64 KiB << bits 5-4.
      const uint8_t b = id[3];
      // With the default ID the fourth byte is 0x95: pages of 1024 << 1 = 2048 bytes, a spare of 4
      // * 16 = 64, and blocks of 131072 / 2048 = 64 pages. Device 0xF1 with 128 MiB then has 65536
      // pages and 2 row cycles.
      g.page_size = 1024u << (b & 3u);
      g.spare_size = g.page_size / 512 * ((b & 4u) ? 16 : 8);
      g.pages_per_block = (65536u << ((b >> 4) & 3u)) / g.page_size;
      g.pages = static_cast<uint32_t>(uint64_t{c.mib} * 1024 * 1024 / g.page_size);
      g.column_cycles = 2;
      g.row_cycles = RowCycles(g.pages);
      return g;
    }
  std::string known;
  for (const SmallPageChip& c : kSmallPage) known += (known.empty() ? "" : ", ") + Hex2(c.device);
  for (const LargePageChip& c : kLargePage) known += ", " + Hex2(c.device);
  error = "NAND ID " + IdText(id) + ": device code " + Hex2(id[1]) + " is not a chip the board knows (device codes " +
          known + ")";
  return std::nullopt;
}

NandFlash::NandFlash(Clock& clock, const FaultSet& faults, const Id& id, const NandGeometry& geometry)
    : clock_(clock), faults_(faults), id_(id), geo_(geometry), reg_(geometry.PageBytes(), 0xFF) {}

// Dropping the closure means that an interrupted program or erase leaves the stored pages as they
// were. The contents in pages_ outlive the loss of power.
void NandFlash::PowerOff(SimTime) {
  clock_.Cancel(busy_event_);
  busy_done_ = nullptr;
  mode_ = Mode::kIdle;
  addr_.clear();
  small_area_ = 0;
  status_fail_ = 0;
}

void NandFlash::Trace(const std::string& what) {
  if (on_cycle_) on_cycle_(what);
}

// Starting a new operation discards the closure of one still running, which is how a reset aborts
// a program or an erase.
void NandFlash::StartBusy(SimTime t, std::function<void()> done) {
  clock_.Cancel(busy_event_);
  busy_done_ = std::move(done);
  busy_event_ = clock_.After(t, [this] { CompleteBusy(); });
}

// Reached from the clock's event or early from FinishBusy. The closure is moved out before it
// runs, so it could start another operation without overwriting itself.
void NandFlash::CompleteBusy() {
  clock_.Cancel(busy_event_);
  std::function<void()> done = std::move(busy_done_);
  busy_done_ = nullptr;
  if (done) done();
}

void NandFlash::FinishBusy() {
  if (!Ready()) CompleteBusy();
}

// Low byte first, with cycles not sent counting as 0: bytes 00 08 give column 0x800 = 2048, the
// first spare byte of a 2048-byte page.
uint32_t NandFlash::AddressColumn() const {
  uint32_t col = 0;
  for (int i = 0; i < geo_.column_cycles && i < static_cast<int>(addr_.size()); i++) col |= uint32_t{addr_[i]} << (8 * i);
  return col;
}

// The row bytes follow the column bytes, low byte first: after two column cycles, 41 01 gives row
// 0x141 = 321. The remainder wraps rows past the end of the chip, so callers get a valid page.
uint32_t NandFlash::AddressRow() const {
  uint32_t row = 0;
  for (int i = 0; i < geo_.row_cycles; i++) {
    const size_t at = static_cast<size_t>(geo_.column_cycles + i);
    if (at < addr_.size()) row |= uint32_t{addr_[at]} << (8 * i);
  }
  return row % geo_.pages;
}

std::vector<uint8_t> NandFlash::Page(uint32_t row) const {
  auto it = pages_.find(row);
  return it != pages_.end() ? it->second : std::vector<uint8_t>(geo_.PageBytes(), 0xFF);
}

// row_ remembers which page the register holds, so that a sequential read can find the next one.
void NandFlash::LoadPage(uint32_t row) {
  row_ = row % geo_.pages;
  reg_ = Page(row_);
}

// On small-page chips column 5 in area B becomes 261, and column 0x13 in area C becomes 512 + 3 =
// 515. The row is fixed now, but the register is filled only when the busy time ends.
void NandFlash::FinishReadAddress() {
  const uint32_t col = AddressColumn();
  // Small-page chips: the pointer command chose the area; area C takes 4 column bits.
  column_ = geo_.small_page ? small_area_ + (small_area_ == 512 ? (col & 0x0F) : col) : col;
  const uint32_t row = AddressRow();
  mode_ = Mode::kReadData;
  StartBusy(kReadTime, [this, row] { LoadPage(row); });
}

void NandFlash::Command(uint8_t cmd) {
  if (!Ready() && cmd != kCmdStatus && cmd != kCmdReset) {
    Trace("C " + Hex2(cmd) + " ignored");
    return;
  }
  bool taken = true;
  switch (cmd) {
    case kCmdRead:
    case kCmdReadB:
    case kCmdReadC:
      if (!geo_.small_page && cmd != kCmdRead) {
        taken = false;
        break;
      }
      small_area_ = cmd == kCmdRead ? 0 : cmd == kCmdReadB ? 256 : 512;
      mode_ = Mode::kReadAddress;
      addr_.clear();
      break;
    case kCmdReadConfirm:
      if (mode_ == Mode::kReadAddress && !geo_.small_page)
        FinishReadAddress();
      else
        taken = false;
      break;
    case kCmdProgram:
      mode_ = Mode::kProgramAddress;
      addr_.clear();
      // Bytes the driver does not send stay 0xFF, and ANDing with 0xFF leaves those bytes of the
      // page unchanged.
      reg_.assign(geo_.PageBytes(), 0xFF);
      break;
    case kCmdProgramConfirm: {
      if (mode_ != Mode::kProgramData && mode_ != Mode::kProgramAddress) {
        taken = false;
        break;
      }
      const uint32_t row = AddressRow();
      mode_ = Mode::kIdle;
      status_fail_ = 0;
      // The register can be read this late because data and program commands are ignored while
      // busy. An injected fault leaves the page untouched and only sets the fail bit.
      StartBusy(kProgramTime, [this, row] {
        if (faults_.Has(Fault::kNandProgramFail)) {
          status_fail_ = kStatusFail;
          return;
        }
        std::vector<uint8_t> page = Page(row);
        bool erased = true;
        for (size_t i = 0; i < page.size(); i++) {
          page[i] &= reg_[i];  // programming only clears bits
          erased = erased && page[i] == 0xFF;
        }
        // A page that is still all 0xFF is not kept, so the store stays sparse.
        if (erased)
          pages_.erase(row);
        else
          pages_[row] = std::move(page);
      });
      if (geo_.small_page && small_area_ == 256) small_area_ = 0;  // area B lasts one operation
      break;
    }
    case kCmdErase:
      mode_ = Mode::kEraseAddress;
      addr_.clear();
      break;
    case kCmdEraseConfirm: {
      if (mode_ != Mode::kEraseAddress) {
        taken = false;
        break;
      }
      // Erase sends no column cycles, so the row starts at the first address byte and AddressRow
      // cannot be used. With 64 pages a block, row 321 falls in block 5, which is pages 320 to
      // 383.
      uint32_t row = 0;
      for (int i = 0; i < geo_.row_cycles && i < static_cast<int>(addr_.size()); i++) row |= uint32_t{addr_[i]} << (8 * i);
      const uint32_t block = (row % geo_.pages) / geo_.pages_per_block;
      mode_ = Mode::kIdle;
      status_fail_ = 0;
      StartBusy(kEraseTime, [this, block] {
        if (faults_.Has(Fault::kNandEraseFail)) {
          status_fail_ = kStatusFail;
          return;
        }
        const uint32_t first = block * geo_.pages_per_block;
        // Both bounds work whether or not those rows are stored; the end row itself is not erased.
        pages_.erase(pages_.lower_bound(first), pages_.lower_bound(first + geo_.pages_per_block));
      });
      break;
    }
    case kCmdStatus:
      // Only the mode changes, so an operation in progress runs on while its status is polled.
      mode_ = Mode::kStatus;
      break;
    case kCmdId:
      mode_ = Mode::kIdAddress;
      addr_.clear();
      break;
    case kCmdReset:
      mode_ = Mode::kIdle;
      small_area_ = 0;
      StartBusy(kResetTime, nullptr);
      break;
    // An unknown command also abandons the sequence under way: address and data bytes after it
    // have no effect until a new command.
    default:
      taken = false;
      mode_ = Mode::kIdle;
      break;
  }
  Trace("C " + Hex2(cmd) + (taken ? "" : " ignored"));
}

void NandFlash::Address(uint8_t byte) {
  if (!Ready()) {
    Trace("A " + Hex2(byte) + " ignored");
    return;
  }
  Trace("A " + Hex2(byte));
  switch (mode_) {
    case Mode::kReadAddress:
      addr_.push_back(byte);
      // Small-page chips start reading after the last address cycle; large-page ones wait for 0x30.
      if (geo_.small_page && static_cast<int>(addr_.size()) == AddressCycles()) FinishReadAddress();
      break;
    case Mode::kProgramAddress:
      addr_.push_back(byte);
      // The last address cycle opens the data phase; before it, data bytes are ignored.
      if (static_cast<int>(addr_.size()) == AddressCycles()) {
        const uint32_t col = AddressColumn();
        column_ = geo_.small_page ? small_area_ + col : col;
        mode_ = Mode::kProgramData;
      }
      break;
    case Mode::kEraseAddress:
      // Surplus cycles are dropped, so the row keeps the first bytes sent.
      if (static_cast<int>(addr_.size()) < geo_.row_cycles) addr_.push_back(byte);
      break;
    // The address byte's value is not used; reading starts at the maker code.
    case Mode::kIdAddress:
      id_pos_ = 0;
      mode_ = Mode::kId;
      break;
    default:
      break;
  }
}

void NandFlash::WriteData(uint8_t byte) {
  if (mode_ != Mode::kProgramData || !Ready()) {
    Trace("W " + Hex2(byte) + " ignored");
    return;
  }
  Trace("W " + Hex2(byte));
  // Bytes past the end of the page register are lost.
  if (column_ < reg_.size()) reg_[column_] = byte;
  // Counting on past the end keeps surplus bytes from wrapping round onto the start of the page.
  column_++;
}

uint8_t NandFlash::ReadData() {
  uint8_t b = 0xFF;
  switch (mode_) {
    case Mode::kStatus:
      // Reads 0x80 while busy, 0xC0 when ready and 0xC1 when ready after a failure; the fail bit
      // stays hidden until the operation ends.
      b = static_cast<uint8_t>(kStatusNotProtected | (Ready() ? kStatusReady | status_fail_ : 0));
      break;
    case Mode::kId:
      // After the fifth byte the ID starts again from the first.
      b = id_[id_pos_ % id_.size()];
      id_pos_++;
      break;
    case Mode::kReadData:
      if (column_ < reg_.size()) b = reg_[column_];
      column_++;
      // A small-page chip goes on with the next page, busy while it loads it.
      if (geo_.small_page && column_ >= reg_.size()) {
        // The last page is followed by page 0. A read begun in area C stays in the spare area,
        // giving 16 bytes from each following page; other reads go on from column 0.
        const uint32_t next = (row_ + 1) % geo_.pages;
        column_ = small_area_ == 512 ? 512 : 0;
        StartBusy(kReadTime, [this, next] { LoadPage(next); });
      }
      break;
    default:
      break;
  }
  Trace("R " + Hex2(b));
  return b;
}

std::string NandFlash::SaveState() const {
  std::string s = "nand-flash " + IdText(id_) + "\n";
  // The map is ordered by row, so equal contents give equal text.
  for (const auto& [row, data] : pages_) {
    s += "page " + std::to_string(row) + " ";
    for (uint8_t b : data) s += Hex2(b);
    s += "\n";
  }
  return s;
}

bool NandFlash::LoadState(const std::string& bytes, std::string& error) {
  std::istringstream in(bytes);
  std::string line;
  if (!std::getline(in, line) || line.rfind("nand-flash ", 0) != 0) {
    error = "not a NAND flash state (first line \"nand-flash ID\" missing)";
    return false;
  }
  const std::string id = line.substr(11);
  if (id != IdText(id_)) {
    error = "holds NAND flash " + id + ", not the chip " + IdText(id_) + " of this run: give --nand-id " + id +
            " or delete the file for an erased chip";
    return false;
  }
  // Pages gather in a local map and replace the chip's only once every line has passed, so a
  // failed load changes nothing.
  std::map<uint32_t, std::vector<uint8_t>> pages;
  int n = 1;
  while (std::getline(in, line)) {
    n++;
    if (line.empty()) continue;
    std::istringstream ls(line);
    std::string word, hex;
    // A wide signed type lets a negative or oversized row reach the range check instead of
    // wrapping into a valid one.
    long long row = -1;
    ls >> word >> row >> hex;
    // A row given twice is refused, as is a page of the wrong length: 2048 + 64 bytes need exactly
    // 4224 digits.
    bool ok = word == "page" && row >= 0 && row < static_cast<long long>(geo_.pages) &&
              hex.size() == 2 * geo_.PageBytes() && !pages.count(static_cast<uint32_t>(row));
    std::vector<uint8_t> data(geo_.PageBytes());
    for (size_t i = 0; ok && i < data.size(); i++) {
      const int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
      if (hi < 0 || lo < 0) ok = false;
      else data[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    if (!ok) {
      error = "line " + std::to_string(n) + " is not \"page ROW\" and " + std::to_string(geo_.PageBytes()) +
              " bytes in hex for a row below " + std::to_string(geo_.pages);
      return false;
    }
    pages[static_cast<uint32_t>(row)] = std::move(data);
  }
  pages_ = std::move(pages);
  return true;
}

}  // namespace board
