// The ARM engine on the shipped kind of image: resets, faults, exceptions,
// and the images it refuses. Tests that need an image of the ARM build skip
// with a message when it has not been built.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

#include <unistd.h>

#include "board.h"
#include "engine/arm_engine.h"
#include "engine/host_engine.h"
#include "engine/program.h"
#include "engine/thumb.h"
#include "arm_images.h"

namespace {

using board::ArmEngine;
using board::Board;
using board::Millis;

using board::ArmImagePath;

uint32_t RamWord(ArmEngine& engine, uint32_t addr) {
  uint32_t v = 0;
  EXPECT_TRUE(engine.ReadMemory(addr, 4, reinterpret_cast<uint8_t*>(&v)));
  return v;
}

bool InSymbol(const ArmEngine& engine, const std::string& name, uint32_t addr) {
  const auto sym = engine.Image().Symbols().Find(name);
  if (!sym) return false;
  const uint32_t start = static_cast<uint32_t>(sym->value) & ~1u;
  return addr >= start && addr < start + sym->size;
}

TEST(ArmEngine, WatchdogResetStartsTheProgramAgainWithItsStaticsInitialised) {
  const std::string path = ArmImagePath("resetprobe");
  SKIP_UNLESS_ARM_IMAGE(path);
  Board board;
  std::string error;
  auto engine = ArmEngine::Load(board, path, error);
  ASSERT_TRUE(engine) << error;
  // The heap is never used by the program: what is written there stays through resets.
  const auto heap = engine->SymbolAddress("_heap_start");
  ASSERT_TRUE(heap);
  const uint32_t marker = 0x5EA1ED00;
  ASSERT_TRUE(engine->WriteMemory(*heap, 4, reinterpret_cast<const uint8_t*>(&marker)));

  engine->RunFor(Millis(55));  // the program sets a 10 ms watchdog at each start

  ASSERT_EQ(board.Resets().size(), 5u);
  for (const board::ResetRecord& r : board.Resets()) EXPECT_EQ(r.cause, "watchdog");
  EXPECT_EQ(board.GetBkp().Register(6), 6u) << "starts counted in REG_06";
  EXPECT_EQ(board.GetBkp().Register(7), 0u) << "starts whose .data or .bss were not initialised";
  EXPECT_EQ(RamWord(*engine, *heap), marker);
  EXPECT_EQ(engine->Stopped(), "");
}

enum class Outcome { kHardFault, kStopped };

struct FaultCase {
  const char* what;
  uint32_t mode;         // REG_05 for faultprobe
  const char* function;  // holds the faulting instruction
  const char* report;    // the report; group 1 is the PC given
  Outcome outcome;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }

class ArmFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ArmFault, IsReportedWithPcAddressAndInstruction) {
  const FaultCase& c = GetParam();
  const std::string path = ArmImagePath("faultprobe");
  SKIP_UNLESS_ARM_IMAGE(path);
  Board board;
  board.GetBkp().Write(0x14, c.mode, 4);  // REG_05, kept by the battery
  std::string error;
  auto engine = ArmEngine::Load(board, path, error);
  ASSERT_TRUE(engine) << error;

  engine->RunFor(Millis(25));

  const std::string report = c.outcome == Outcome::kHardFault ? engine->LastFault() : engine->Stopped();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(report, m, std::regex(c.report))) << c.what << ": " << report;
  if (m.size() > 1 && m[1].matched) {
    const uint32_t pc = static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16));
    EXPECT_TRUE(InSymbol(*engine, c.function, pc)) << report;
  }
  EXPECT_EQ(board.GetBkp().Register(7), 0u) << "a faulting operation completed";
  if (c.outcome == Outcome::kHardFault) {
    EXPECT_EQ(engine->Stopped(), "");
    EXPECT_EQ(board.Log().Messages(board::AccessIssue::FirmwareError).count(report), 1u);
    // The default handler loops until the watchdog resets the chip; each start faults again.
    ASSERT_EQ(board.Resets().size(), 2u);
    EXPECT_EQ(board.Resets()[0].cause, "watchdog");
    const uint32_t pc = engine->ReadRegister(15);
    EXPECT_TRUE(InSymbol(*engine, "HardFault_Handler", pc)) << std::hex << pc;
    EXPECT_EQ(engine->ReadRegister(ArmEngine::kXpsr) & 0x3F, 3u) << "IPSR";
    // The exception frame holds the faulting instruction as the return address.
    const uint32_t stacked_pc = RamWord(*engine, engine->ReadRegister(13) + 24);
    EXPECT_TRUE(InSymbol(*engine, c.function, stacked_pc)) << std::hex << stacked_pc;
  } else {
    EXPECT_TRUE(board.Resets().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faultprobe, ArmFault,
    ::testing::Values(
        FaultCase{"word load from an odd address", 1, "fault_OddLoad",
                  R"(^HardFault: unaligned 4-byte read of 0x2000[0-9A-F]{3}[13579BDF] by ldr r\d, \[r\d, #0\] )"
                  R"(\(0x[0-9A-F]{4}\) at PC 0x(0800[0-9A-F]{4})$)",
                  Outcome::kHardFault},
        FaultCase{"halfword store to an odd address", 2, "fault_OddStore",
                  R"(^HardFault: unaligned 2-byte write to 0x2000[0-9A-F]{4} by strh r\d, \[r\d, #0\] )"
                  R"(\(0x[0-9A-F]{4}\) at PC 0x(0800[0-9A-F]{4})$)",
                  Outcome::kHardFault},
        FaultCase{"load through a null pointer", 3, "fault_UnmappedLoad",
                  R"(^HardFault: read of unmapped address 0x00000000 by ldr .* at PC 0x(0800[0-9A-F]{4})$)",
                  Outcome::kHardFault},
        FaultCase{"load from a bus window where no block is", 8, "fault_UnmappedLoad",
                  R"(^HardFault: read of unmapped address 0x3F000000 by ldr .* at PC 0x(0800[0-9A-F]{4})$)",
                  Outcome::kHardFault},
        FaultCase{"store to flash", 4, "fault_FlashStore",
                  R"(^HardFault: write to flash at 0x0801F000 by str .* at PC 0x(0800[0-9A-F]{4})$)",
                  Outcome::kHardFault},
        FaultCase{"call to where nothing is", 5, "fault_Call",
                  R"(^the program ran away at 0\.000 s: jumped to 0x10000000, where no code is )"
                  R"(\(LR 0x(0800[0-9A-F]{4})\)$)",
                  Outcome::kStopped},
        FaultCase{"undefined instruction", 6, "fault_Undefined",
                  R"(^the program ran away at 0\.000 s: undefined instruction 0xDEFF at PC 0x(0800[0-9A-F]{4}))",
                  Outcome::kStopped},
        FaultCase{"fault with the stack below RAM", 7, "fault_DeepStack",
                  R"(^lockup at 0\.000 s: HardFault: write to unmapped address 0x1FFF[0-9A-F]{4} by strb .* )"
                  R"(at PC 0x(0800[0-9A-F]{4}); no room for the frame of HardFault: SP is 0x1FFF[0-9A-F]{4}$)",
                  Outcome::kStopped}),
    [](const auto& info) { return "Mode" + std::to_string(info.param.mode); });

// excprobe's record of handler order, the same on both engines.
class ExceptionOrder : public ::testing::TestWithParam<std::string> {};

TEST_P(ExceptionOrder, FollowsPrioritiesPrimaskAndWfi) {
  Board board;
  std::string error;
  std::unique_ptr<board::HostProgram> program;
  std::unique_ptr<board::Engine> engine;
  if (GetParam() == "arm") {
    const std::string path = ArmImagePath("excprobe");
    SKIP_UNLESS_ARM_IMAGE(path);
    engine = ArmEngine::Load(board, path, error);
  } else {
    program = board::SharedObjectProgram::Load(BOARD_BIN_DIR "/excprobe.so", error);
    ASSERT_TRUE(program) << error;
    engine = std::make_unique<board::HostEngine>(board, *program);
  }
  ASSERT_TRUE(engine) << error;

  engine->RunFor(Millis(5));

  const auto len = engine->ReadSymbol("TraceLen");
  const auto trace = engine->ReadSymbolBytes("Trace");
  ASSERT_TRUE(len && trace);
  ASSERT_LE(*len, trace->size());
  // m: main; upper case: a handler starts, lower case: it ends (A, B, C lines 0-2, P PendSV, T timer).
  EXPECT_EQ(std::string(trace->begin(), trace->begin() + *len),
            "mABba"        // line 1 (priority 1) preempts line 0 (priority 2)
            "mBbAa"        // line 0 pended by line 1 waits for it to end
            "mxBbAaCcPp"   // released by CPSIE: by priority, then the lower number first
            "mwCc"         // WFI wakes for a masked line, which runs after CPSIE
            "mTw.");       // WFI sleeps until the timer's interrupt
  EXPECT_EQ(engine->Stopped(), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, ExceptionOrder, ::testing::Values("host", "arm"),
                         [](const auto& info) { return info.param; });

// Small images written here: a vector table and a few instructions, or
// headers that are wrong in one way each.
struct Segment {
  uint32_t vaddr;
  uint32_t paddr;
  std::vector<uint8_t> bytes;
  uint32_t memsz = 0;  // 0: the size of bytes
};

std::vector<uint8_t> ElfImage(const std::vector<Segment>& segments, uint8_t elf_class = ELFCLASS32,
                              uint8_t data = ELFDATA2LSB) {
  Elf32_Ehdr eh{};
  std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
  eh.e_ident[EI_CLASS] = elf_class;
  eh.e_ident[EI_DATA] = data;
  eh.e_ident[EI_VERSION] = EV_CURRENT;
  eh.e_type = ET_EXEC;
  eh.e_machine = EM_ARM;
  eh.e_version = EV_CURRENT;
  eh.e_phoff = sizeof eh;
  eh.e_ehsize = sizeof eh;
  eh.e_phentsize = sizeof(Elf32_Phdr);
  eh.e_phnum = static_cast<Elf32_Half>(segments.size());
  if (data == ELFDATA2MSB) eh.e_machine = static_cast<Elf32_Half>(EM_ARM << 8);
  std::vector<uint8_t> out(sizeof eh + segments.size() * sizeof(Elf32_Phdr));
  std::memcpy(out.data(), &eh, sizeof eh);
  for (size_t i = 0; i < segments.size(); i++) {
    const Segment& s = segments[i];
    Elf32_Phdr ph{};
    ph.p_type = PT_LOAD;
    ph.p_offset = static_cast<Elf32_Off>(out.size());
    ph.p_vaddr = s.vaddr;
    ph.p_paddr = s.paddr;
    ph.p_filesz = static_cast<Elf32_Word>(s.bytes.size());
    ph.p_memsz = s.memsz ? s.memsz : ph.p_filesz;
    ph.p_flags = PF_R | PF_X;
    std::memcpy(out.data() + sizeof eh + i * sizeof ph, &ph, sizeof ph);
    out.insert(out.end(), s.bytes.begin(), s.bytes.end());
  }
  return out;
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> b;
  for (uint32_t w : words)
    for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return b;
}

// A fixture file in the temporary folder, removed with the object.
class Fixture {
 public:
  Fixture(const std::string& name, const std::vector<uint8_t>& bytes)
      : path_((std::filesystem::temp_directory_path() /
               ("arm_engine_test." + std::to_string(::getpid()) + "." + name))
                  .string()) {
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;
  ~Fixture() { std::filesystem::remove(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

constexpr uint32_t kFlash = 0x08000000, kRam = 0x20000000;

struct BadImage {
  const char* what;
  std::vector<uint8_t> bytes;  // empty: the host-built resetprobe
  const char* message;         // after "PATH: "
};

void PrintTo(const BadImage& c, std::ostream* os) { *os << c.what; }

class ArmImageRefused : public ::testing::TestWithParam<BadImage> {};

TEST_P(ArmImageRefused, WithOneLineSayingWhy) {
  const BadImage& c = GetParam();
  const std::optional<Fixture> fixture =
      c.bytes.empty() ? std::nullopt : std::make_optional<Fixture>("bad.elf", c.bytes);
  const std::string path = fixture ? fixture->Path() : std::string(BOARD_BIN_DIR "/resetprobe.so");
  Board board;
  std::string error;
  EXPECT_FALSE(ArmEngine::Load(board, path, error)) << c.what;
  EXPECT_EQ(error, path + ": " + c.message) << c.what;
}

const std::vector<uint8_t> kVectors = Words({kRam + 0x8000, kFlash + 0x41});

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ArmImageRefused,
    ::testing::Values(
        BadImage{"a host-built program", {}, "not an ARM image: it is built for x86-64"},
        BadImage{"a text file", {'h', 'e', 'l', 'l', 'o', '\n', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "not an ELF file"},
        BadImage{"a 64-bit image",
                 ElfImage({{kFlash, kFlash, kVectors}}, ELFCLASS64),
                 "a 64-bit little-endian image; the chip runs 32-bit little-endian code"},
        BadImage{"a big-endian image",
                 ElfImage({{kFlash, kFlash, kVectors}}, ELFCLASS32, ELFDATA2MSB),
                 "a 32-bit big-endian image; the chip runs 32-bit little-endian code"},
        BadImage{"more code than the flash holds",
                 ElfImage({{kFlash, kFlash, kVectors, 200 * 1024}}),
                 "segment 0x08000000-0x08031FFF (204800 bytes) does not fit the memory map "
                 "(flash 0x08000000, 128 KiB; RAM 0x20000000, 32 KiB)"},
        BadImage{"data past the end of RAM",
                 ElfImage({{kFlash, kFlash, kVectors}, {kRam + 0x7F00, kFlash + 0x100, Words({1}), 0x200}}),
                 "segment 0x20007F00-0x200080FF (512 bytes) does not fit the memory map "
                 "(flash 0x08000000, 128 KiB; RAM 0x20000000, 32 KiB)"},
        BadImage{"contents to be loaded into RAM",
                 ElfImage({{kFlash, kFlash, kVectors}, {kRam, kRam, Words({1, 2})}}),
                 "segment 0x20000000-0x20000007 (8 bytes) does not fit the flash (0x08000000, 128 KiB)"},
        BadImage{"nothing at the flash base",
                 ElfImage({{kFlash + 0x100, kFlash + 0x100, kVectors}}),
                 "no vector table at the flash base 0x08000000"},
        BadImage{"a first word outside RAM",
                 ElfImage({{kFlash, kFlash, Words({0x12345678, kFlash + 0x41})}}),
                 "no vector table at the flash base 0x08000000: its first word 0x12345678 is no stack address in RAM"},
        BadImage{"a reset vector without the Thumb bit",
                 ElfImage({{kFlash, kFlash, Words({kRam + 0x8000, kFlash + 0x40})}}),
                 "no vector table at the flash base 0x08000000: its reset vector 0x08000040 is no Thumb code "
                 "address in flash"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// A flash image written here: a vector table (stack at the top of RAM), then
// Thumb code at code_offset followed by its literals.
Fixture ThumbFixture(const std::string& name, std::initializer_list<std::pair<unsigned, uint32_t>> vectors,
                     uint32_t code_offset, std::initializer_list<uint16_t> code,
                     std::initializer_list<uint32_t> literals) {
  std::vector<uint8_t> flash = Words({kRam + 0x8000});
  flash.resize(code_offset, 0);
  for (const auto& [index, handler] : vectors) {
    const auto w = Words({handler});
    std::copy(w.begin(), w.end(), flash.begin() + 4 * index);
  }
  for (uint16_t h : code) {
    flash.push_back(static_cast<uint8_t>(h));
    flash.push_back(static_cast<uint8_t>(h >> 8));
  }
  const auto lit = Words(literals);
  flash.insert(flash.end(), lit.begin(), lit.end());
  return Fixture(name, ElfImage({{kFlash, kFlash, flash}}));
}

// A program on the process stack calls SVC: the frame goes on that stack,
// aligned to 8 bytes, and EXC_RETURN 0xFFFFFFFD brings it back there.
TEST(ArmEngine, SvcFromTheProcessStackReturnsToIt) {
  const Fixture image = ThumbFixture("svc.elf", {{1, kFlash + 0x41}, {11, kFlash + 0x55}}, 0x40,
                                        {
                                            0x4807, 0xF380, 0x8809,  // ldr r0, =0x20001004; msr psp, r0
                                            0x2002, 0xF380, 0x8814,  // movs r0, #2; msr control, r0
                                            0xF3BF, 0x8F6F,          // isb
                                            0xDF00, 0xE7FE,          // svc #0; b .
                                            0x4675, 0xF3EF, 0x8609,  // SVC handler: mov r5, lr; mrs r6, psp
                                            0x242A, 0x4770, 0x0000,  // movs r4, #42; bx lr
                                        },
                                        {0x20001004});  // 4 above an 8-byte boundary
  Board board;
  std::string error;
  auto engine = ArmEngine::Load(board, image.Path(), error);
  ASSERT_TRUE(engine) << error;

  engine->RunFor(Millis(1));

  EXPECT_EQ(engine->Stopped(), "");
  EXPECT_EQ(engine->ReadRegister(4), 42u) << "the handler ran";
  EXPECT_EQ(engine->ReadRegister(5), 0xFFFFFFFDu) << "EXC_RETURN of thread mode on the process stack";
  const uint32_t frame = engine->ReadRegister(6);
  EXPECT_EQ(frame, 0x20000FE0u) << "8 words below the process stack, aligned to 8 bytes";
  EXPECT_EQ(RamWord(*engine, frame + 24), kFlash + 0x52) << "return address: the instruction after SVC";
  EXPECT_NE(RamWord(*engine, frame + 28) & (1u << 9), 0u) << "xPSR bit 9: a word was skipped to align";
  EXPECT_EQ(engine->ReadRegister(15), kFlash + 0x52u);
  EXPECT_EQ(engine->ReadRegister(13), 0x20001004u) << "the process stack as it was";
  EXPECT_EQ(engine->ReadRegister(ArmEngine::kXpsr) & 0x3F, 0u) << "back in thread mode";
}

// An interrupt pended while PRIMASK is set runs right after CPSIE, before
// the next instruction.
TEST(ArmEngine, InterruptPendingAtCpsieRunsBeforeTheNextInstruction) {
  const Fixture image = ThumbFixture("cpsie.elf", {{1, kFlash + 0x81}, {16, kFlash + 0x97}}, 0x80,
                                        {
                                            0xB672,                  // cpsid i
                                            0x4806, 0x2101, 0x6001,  // ldr r0, =ISER; movs r1, #1; str r1, [r0]
                                            0x4805, 0x6001,          // ldr r0, =ISPR; str r1, [r0]: line 0 pending
                                            0xE7FF,                  // b to the next instruction
                                            0x2400, 0xB662,          // movs r4, #0; cpsie i
                                            0x3401, 0xE7FE,          // adds r4, #1; b .
                                            0x4625, 0x350A, 0x4770,  // line 0: mov r5, r4; adds r5, #10; bx lr
                                        },
                                        {0xE000E100, 0xE000E200});
  Board board;
  std::string error;
  auto engine = ArmEngine::Load(board, image.Path(), error);
  ASSERT_TRUE(engine) << error;

  engine->RunFor(Millis(1));

  EXPECT_EQ(engine->Stopped(), "");
  EXPECT_EQ(engine->ReadRegister(5), 10u) << "10 more than r4 as the handler found it";
  EXPECT_EQ(engine->ReadRegister(4), 1u);
}

namespace cycles {

// A few instructions from 0x08000080 (a word boundary); the clock is read at
// breakpoints on the first and on `end`, the address after them.
struct CycleCase {
  const char* what;
  std::vector<uint16_t> code;
  uint32_t end;         // offset of the instruction after the measured ones
  unsigned cycles;      // with no wait states
  unsigned fetches;     // 32-bit words fetched from flash
  unsigned flash_reads; // constants loaded from flash
  unsigned instructions;  // run between the two breakpoints
};

void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.what; }

constexpr uint32_t kCode = 0x80;

struct Measured {
  board::SimTime ticks;
  board::SimTime cycle_ticks;
};

// An image whose reset runs `code` from kCode, then `b .` (up to `end`, and some after it).
std::vector<uint8_t> CodeImage(std::vector<uint16_t> code, uint32_t end) {
  code.resize(std::max<size_t>(code.size(), end / 2 + 8), 0xE7FE);
  std::vector<uint8_t> flash = Words({kRam + 0x8000});
  flash.resize(kCode, 0);
  const auto reset = Words({kFlash + kCode + 1});
  std::copy(reset.begin(), reset.end(), flash.begin() + 4);
  for (uint16_t h : code) {
    flash.push_back(static_cast<uint8_t>(h));
    flash.push_back(static_cast<uint8_t>(h >> 8));
  }
  return flash;
}

Measured Measure(const CycleCase& c, unsigned wait_states, board::CpuTiming timing) {
  std::vector<uint8_t> flash = CodeImage(c.code, c.end);
  const auto lit = Words({0x20000100});  // the literal of the flash-load case, at kCode + 8
  std::copy(lit.begin(), lit.end(), flash.begin() + kCode + 8);
  Fixture image("cycles.elf", ElfImage({{kFlash, kFlash, flash}}));
  board::BoardConfig config;
  config.cpu_timing = timing;
  Board board(config);
  std::string error;
  auto engine = ArmEngine::Load(board, image.Path(), error);
  EXPECT_TRUE(engine) << error;
  if (!engine) return {};
  board.Get<board::FlashCtrl>().Write(0x00, wait_states << 3, 4);  // CMD: the DELAY field
  engine->WriteRegister(1, kRam + 0x200);                           // a pointer into RAM
  engine->WriteRegister(3, kFlash + kCode + c.end + 1);             // a branch target
  engine->WriteRegister(14, kFlash + kCode + c.end + 1);
  engine->SetBreakpoint(kFlash + kCode, true);
  engine->RunFor(Millis(1));
  EXPECT_TRUE(engine->AtBreakpoint());
  const board::SimTime start = board.GetClock().Now();
  engine->SetBreakpoint(kFlash + kCode + c.end, true);
  engine->RunFor(Millis(1));
  EXPECT_TRUE(engine->AtBreakpoint());
  EXPECT_EQ(engine->ReadRegister(15), kFlash + kCode + c.end) << c.what;
  return {board.GetClock().Now() - start, board.CycleTicks()};
}

class ArmCycles : public ::testing::TestWithParam<CycleCase> {};

TEST_P(ArmCycles, AreTheClassCyclesPlusFlashWaitStatesPerFetch) {
  const CycleCase& c = GetParam();
  for (unsigned ws : {0u, 3u, 4u}) {
    const Measured m = Measure(c, ws, board::CpuTiming::kChip);
    EXPECT_EQ(m.ticks, (c.cycles + (c.fetches + c.flash_reads) * ws) * m.cycle_ticks)
        << c.what << " at " << ws << " wait states: " << m.ticks / std::max<board::SimTime>(m.cycle_ticks, 1)
        << " cycles";
  }
}

TEST_P(ArmCycles, AreOnePerInstructionWithIdealTiming) {
  const CycleCase& c = GetParam();
  const Measured m = Measure(c, 4, board::CpuTiming::kIdeal);
  EXPECT_EQ(m.ticks, c.instructions * m.cycle_ticks) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Classes, ArmCycles,
    ::testing::Values(
        CycleCase{"data processing", {0x2001, 0x3002, 0x0040, 0x4040}, 8, 4, 2, 0, 4},  // movs adds lsls eors
        CycleCase{"MULS and NOP", {0x4348, 0xBF00}, 4, 3 + 1, 1, 0, 2},                  // muls r0, r1, r0; nop
        CycleCase{"load and store in RAM", {0x680A, 0x604A}, 4, 2 + 2, 1, 0, 2},         // ldr r2, [r1]; str r2, [r1, #4]
        CycleCase{"constant from flash", {0x4A01, 0xBF00}, 4, 2 + 1, 1, 1, 2},           // ldr r2, [pc, #4]; nop
        CycleCase{"PUSH and POP", {0xB530, 0xBC30}, 4, 4 + 3, 1, 0, 2},                  // push {r4, r5, lr}; pop {r4, r5}
        CycleCase{"STM and LDM", {0xC10C, 0xC90C}, 4, 3 + 3, 1, 0, 2},                   // stmia r1!, {r2, r3}; ldmia
        CycleCase{"POP loading PC", {0xB500, 0xBD00}, 4, 2 + 5, 1, 0, 2},                // push {lr}; pop {pc}
        CycleCase{"taken B", {0xE000, 0xBF00}, 4, 3, 1, 0, 1},                           // b over the nop
        CycleCase{"BL", {0xF000, 0xF800}, 4, 4, 1, 0, 1},                                // bl to the next word
        CycleCase{"BX", {0x4718, 0xBF00}, 4, 3, 1, 0, 1},                                // bx r3
        CycleCase{"taken Bcc", {0x4280, 0xD000, 0xBF00}, 6, 1 + 3, 1, 0, 2},             // cmp r0, r0; beq over the nop
        // cmp; nop; bne (not taken); nop: the block after bne starts in the word its fetch brought.
        CycleCase{"Bcc not taken, fetch held", {0x4280, 0xBF00, 0xD100, 0xBF00}, 8, 4, 2, 0, 4},
        CycleCase{"MRS and DSB", {0xF3EF, 0x8010, 0xF3BF, 0x8F4F}, 8, 3 + 4, 2, 0, 2}));

}  // namespace cycles

namespace loops {

using cycles::CodeImage;
using cycles::kCode;

// A delay loop from kCode (its count in r0, r1 a pointer into RAM); `exit` is the offset after it.
struct LoopCase {
  const char* what;
  std::vector<uint16_t> code;
  uint32_t exit;
  uint32_t count;
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.what; }

const LoopCase kLoops[] = {
    // cmp r0, #0; bne body; (exit); body: nop (mov r8, r8); subs r0, #1; b head
    {"while (n--) nop, two blocks", {0x2800, 0xD100, 0xE7FE, 0x46C0, 0x3801, 0xE7F9}, 4, 100000},
    // movs r3, #0; head: nop; adds r3, #1; cmp r0, r3; bne head
    {"for (i = 0; i < n; i++) nop, one block", {0x2300, 0x46C0, 0x3301, 0x4298, 0xD1FB}, 10, 100000},
    // head: nop; subs r0, #1; bne head
    {"subs and bne", {0xBF00, 0x3801, 0xD1FC}, 6, 100000},
    // head: cmp r0, #200; beq out; adds r0, #1; b head
    {"counting up to a constant, beq out", {0x28C8, 0xD001, 0x3001, 0xE7FB}, 8, 0},
    // head: ldr r2, [r1]; subs r0, #1; bne head: a load, so pass by pass
    {"a loop that loads", {0x680A, 0x3801, 0xD1FC}, 6, 3000},
    // Pass by pass as well: head: adds r0, #1; adds r3, #1; cmp r0, #200; bne head
    {"two counters", {0x3001, 0x3301, 0x28C8, 0xD1FB}, 8, 0},
    // head: adds r0, #2; cmp r0, #200; bne head
    {"an even step", {0x3002, 0x28C8, 0xD1FC}, 6, 0},
};

struct LoopRun {
  std::vector<std::pair<board::SimTime, uint32_t>> stops;  // the clock and r0 at each stop
  uint32_t xpsr = 0, r3 = 0;
  uint64_t instructions = 0;
};

// Runs the loop to its exit with counted loops run in one step or pass by pass;
// `chunk` > 0 runs it in slices of that much simulated time, `breakpoint` stops inside it.
LoopRun RunLoop(const LoopCase& c, bool skip, unsigned wait_states, board::SimTime chunk = 0,
            std::optional<uint32_t> breakpoint = std::nullopt) {
  Fixture image("loop.elf", ElfImage({{kFlash, kFlash, CodeImage(c.code, c.exit)}}));
  board::BoardConfig config;
  config.cpu_timing = board::CpuTiming::kChip;
  Board board(config);
  std::string error;
  auto engine = ArmEngine::Load(board, image.Path(), error);
  LoopRun run;
  EXPECT_TRUE(engine) << error;
  if (!engine) return run;
  engine->SetLoopSkipping(skip);
  board.Get<board::FlashCtrl>().Write(0x00, wait_states << 3, 4);
  engine->WriteRegister(0, c.count);
  engine->WriteRegister(1, kRam + 0x200);
  const uint32_t exit = kFlash + kCode + c.exit;
  engine->SetBreakpoint(exit, true);
  if (breakpoint) engine->SetBreakpoint(kFlash + kCode + *breakpoint, true);
  for (int i = 0; i < 100000 && engine->ReadRegister(15) != exit; i++) {
    engine->RunFor(chunk ? chunk : Millis(100));
    run.stops.emplace_back(board.GetClock().Now(), engine->ReadRegister(0));
    if (breakpoint && run.stops.size() == 5) break;
  }
  EXPECT_EQ(engine->Stopped(), "");
  run.xpsr = engine->ReadRegister(ArmEngine::kXpsr);
  run.r3 = engine->ReadRegister(3);
  run.instructions = engine->Instructions();
  return run;
}

class CountedLoops : public ::testing::TestWithParam<LoopCase> {};

TEST_P(CountedLoops, EndAtTheSameCycleWithTheSameRegistersAsPassByPass) {
  const LoopCase& c = GetParam();
  for (unsigned ws : {0u, 4u}) {
    const LoopRun fast = RunLoop(c, true, ws), slow = RunLoop(c, false, ws);
    ASSERT_FALSE(slow.stops.empty());
    EXPECT_EQ(fast.stops, slow.stops) << c.what << " at " << ws << " wait states";
    EXPECT_EQ(fast.xpsr, slow.xpsr) << c.what;
    EXPECT_EQ(fast.r3, slow.r3) << c.what;
    EXPECT_EQ(fast.instructions, slow.instructions) << c.what;
  }
}

TEST_P(CountedLoops, StopAtEveryDeadlineWhereThePassesHadGotTo) {
  const LoopCase& c = GetParam();
  const LoopRun fast = RunLoop(c, true, 4, board::Micros(37)), slow = RunLoop(c, false, 4, board::Micros(37));
  ASSERT_GT(slow.stops.size(), c.count > 1000 ? 10u : 0u);
  EXPECT_EQ(fast.stops, slow.stops) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Shapes, CountedLoops, ::testing::ValuesIn(kLoops));

TEST(CountedLoop, StopsAtABreakpointInsideItOnEveryPass) {
  const LoopCase& delay = kLoops[0];
  const LoopRun fast = RunLoop(delay, true, 4, 0, 8), slow = RunLoop(delay, false, 4, 0, 8);  // at subs r0, #1
  ASSERT_EQ(slow.stops.size(), 5u);
  EXPECT_EQ(slow.stops[0].second, delay.count);
  EXPECT_EQ(slow.stops[4].second, delay.count - 4);
  EXPECT_EQ(fast.stops, slow.stops);
}

TEST(CountedLoop, PassOfDelayIs21CyclesAtFourWaitStates) {
  // The firmware's delay(): the timing table's figure, with the passes run in one step.
  LoopCase longer = kLoops[0];
  longer.count += 1000;
  const LoopRun a = RunLoop(kLoops[0], true, 4), b = RunLoop(longer, true, 4);
  Board board;
  EXPECT_EQ(b.stops.back().first - a.stops.back().first, 1000 * 21 * board.CycleTicks());
}

// The shipped image: delays inside the I2C readouts, the LCD and the timer's interrupts.
TEST(CountedLoop, BoardFunctionsRunAsPassByPass) {
  const std::string path = ArmImagePath("boardcheck-func");
  SKIP_UNLESS_ARM_IMAGE(path);
  auto edges = [&](bool skip) {
    board::BoardConfig config;
    config.func_board = true;
    config.cpu_timing = board::CpuTiming::kChip;
    Board board(config);
    std::vector<std::tuple<std::string, board::SimTime, bool>> seen;
    for (const char* line : {"I2C_SCL", "I2C_SDA", "PF13", "PB2"})
      board.WatchProbe(line, [&seen, &board, line](bool level) { seen.emplace_back(line, board.GetClock().Now(), level); });
    std::string error;
    auto engine = ArmEngine::Load(board, path, error);
    EXPECT_TRUE(engine) << error;
    if (!engine) return seen;
    engine->SetLoopSkipping(skip);
    engine->RunFor(board::Seconds(3));
    return seen;
  };
  const auto fast = edges(true), slow = edges(false);
  ASSERT_GT(slow.size(), 1000u);
  EXPECT_TRUE(fast == slow) << fast.size() << " edges against " << slow.size();
}

}  // namespace loops

}  // namespace
