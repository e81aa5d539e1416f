/*
 * Wraps a Unicorn engine and turns its C callbacks into Listener calls. Create opens the engine,
 * picks the core model and installs the permanent hooks; MapCode and MapIo then give it memory,
 * and Run executes until a hook calls Stop or the core fails. Callbacks arrive while Run is still
 * on the stack, so the listener acts before Run returns. Code hooks and stepping can be switched
 * later, and each switch drops the translated code it affects.
 */
#include "unicorn_cpu.h"

#include <unicorn/unicorn.h>

namespace board {

namespace {
int UcReg(CpuReg r) {
  // Indexed by the numeric value of CpuReg, so the order has to match the enum exactly.
  static constexpr int kIds[] = {
      UC_ARM_REG_R0,  UC_ARM_REG_R1,  UC_ARM_REG_R2,   UC_ARM_REG_R3,      UC_ARM_REG_R4,  UC_ARM_REG_R5,
      UC_ARM_REG_R6,  UC_ARM_REG_R7,  UC_ARM_REG_R8,   UC_ARM_REG_R9,      UC_ARM_REG_R10, UC_ARM_REG_R11,
      UC_ARM_REG_R12, UC_ARM_REG_SP,  UC_ARM_REG_LR,   UC_ARM_REG_PC,      UC_ARM_REG_XPSR, UC_ARM_REG_MSP,
      UC_ARM_REG_PSP, UC_ARM_REG_CONTROL, UC_ARM_REG_PRIMASK};
  return kIds[static_cast<int>(r)];
}
}  // namespace

// Static functions, because Unicorn's C interface cannot call member functions; the last argument
// carries the UnicornCpu, or the IoWindow for I/O. Create passes them through void pointers, so
// the compiler does not check that a signature fits its hook type.
struct UnicornCpu::Hooks {
  static void Block(uc_engine*, uint64_t addr, uint32_t size, void* self) {
    static_cast<UnicornCpu*>(self)->listener_.OnBlock(static_cast<uint32_t>(addr), size);
  }
  static void Access(uc_engine*, uc_mem_type type, uint64_t addr, int size, int64_t, void* self) {
    // The hook is installed for reads and writes only, so whatever is not UC_MEM_WRITE is a read.
    static_cast<UnicornCpu*>(self)->listener_.OnAccess(type == UC_MEM_WRITE, static_cast<uint32_t>(addr),
                                                       static_cast<unsigned>(size));
  }
  static bool Unmapped(uc_engine*, uc_mem_type type, uint64_t addr, int size, int64_t, void* self) {
    static_cast<UnicornCpu*>(self)->listener_.OnUnmapped(type == UC_MEM_WRITE_UNMAPPED, static_cast<uint32_t>(addr),
                                                         static_cast<unsigned>(size));
    return false;  // the access fails; the listener has stopped the run
  }
  static void Interrupt(uc_engine*, uint32_t number, void* self) {
    static_cast<UnicornCpu*>(self)->listener_.OnCpuException(number);
  }
  static void Code(uc_engine*, uint64_t addr, uint32_t, void* self) {
    static_cast<UnicornCpu*>(self)->listener_.OnCodeHook(static_cast<uint32_t>(addr));
  }
  static void Step(uc_engine*, uint64_t addr, uint32_t, void* self) {
    static_cast<UnicornCpu*>(self)->listener_.OnStep(static_cast<uint32_t>(addr));
  }
  static uint64_t IoRead(uc_engine*, uint64_t offset, unsigned size, void* window) {
    // Unicorn hands over the offset within the mapped region; adding the window's base gives the
    // listener the full address.
    auto* w = static_cast<IoWindow*>(window);
    return w->cpu->listener_.ReadIo(w->base + static_cast<uint32_t>(offset), size);
  }
  static void IoWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* window) {
    auto* w = static_cast<IoWindow*>(window);
    w->cpu->listener_.WriteIo(w->base + static_cast<uint32_t>(offset), static_cast<uint32_t>(value), size);
  }
};

std::unique_ptr<UnicornCpu> UnicornCpu::Create(Listener& listener, std::string& error) {
  // Owned from the start, so a failed setup closes the engine through the destructor. The private
  // constructor rules out make_unique.
  std::unique_ptr<UnicornCpu> cpu(new UnicornCpu(listener));
  uc_err err = uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &cpu->uc_);
  // Unicorn accepts a CPU model only before the engine is initialised, so this has to precede
  // hooks, mappings and register access.
  if (err == UC_ERR_OK) err = uc_ctl_set_cpu_model(cpu->uc_, UC_CPU_ARM_CORTEX_M0);
  // Reused for every call, as these hooks stay until the engine closes. A begin of 1 above an end
  // of 0 makes a hook cover all addresses. Each step runs only if the ones before succeeded, so
  // the error text tells of the first failure.
  uc_hook h;
  if (err == UC_ERR_OK)
    err = uc_hook_add(cpu->uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Hooks::Block), cpu.get(), 1, 0);
  if (err == UC_ERR_OK)
    err = uc_hook_add(cpu->uc_, &h, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&Hooks::Access),
                      cpu.get(), 1, 0);
  if (err == UC_ERR_OK)
    err = uc_hook_add(cpu->uc_, &h, UC_HOOK_MEM_READ_UNMAPPED | UC_HOOK_MEM_WRITE_UNMAPPED,
                      reinterpret_cast<void*>(&Hooks::Unmapped), cpu.get(), 1, 0);
  if (err == UC_ERR_OK)
    err = uc_hook_add(cpu->uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(&Hooks::Interrupt), cpu.get(), 1, 0);
  if (err != UC_ERR_OK) {
    error = std::string("cannot set up the Unicorn emulator: ") + uc_strerror(err);
    return nullptr;
  }
  return cpu;
}

UnicornCpu::~UnicornCpu() {
  // Still null when uc_open failed.
  if (uc_) uc_close(uc_);
}

bool UnicornCpu::MapCode(uint32_t base, std::vector<uint8_t>& memory, std::string& error) {
  // Unicorn works directly on the vector's storage, so the vector must neither reallocate nor go
  // away while the engine uses it. Bytes changed from outside need an Invalidate before they run,
  // or the old translation may execute.
  const uc_err err = uc_mem_map_ptr(uc_, base, memory.size(), UC_PROT_READ | UC_PROT_EXEC, memory.data());
  if (err != UC_ERR_OK) error = std::string("cannot map code memory: ") + uc_strerror(err);
  return err == UC_ERR_OK;
}

bool UnicornCpu::MapIo(uint32_t base, uint32_t size, std::string& error) {
  // Unicorn keeps the raw pointer to the window, so each one is a heap object of its own; when
  // windows_ grows, only the unique_ptrs move.
  windows_.push_back(std::make_unique<IoWindow>(IoWindow{this, base}));
  IoWindow* w = windows_.back().get();
  const uc_err err = uc_mmio_map(uc_, base, size, &Hooks::IoRead, w, &Hooks::IoWrite, w);
  if (err != UC_ERR_OK) error = std::string("cannot map I/O memory: ") + uc_strerror(err);
  return err == UC_ERR_OK;
}

uint32_t UnicornCpu::Get(CpuReg r) const {
  uint32_t v = 0;
  uc_reg_read(uc_, UcReg(r), &v);
  return v;
}

void UnicornCpu::Set(CpuReg r, uint32_t value) { uc_reg_write(uc_, UcReg(r), &value); }

// Bit 0 of the start address selects Thumb state and is set here, so pc can be the plain
// instruction address. The zeros for time and count mean no limit. After a Stop, why is empty and
// the result is kStopped.
UnicornCpu::RunEnd UnicornCpu::Run(uint32_t pc, std::string& why) {
  // No end address: only hooks and faults end a run.
  const uc_err err = uc_emu_start(uc_, pc | 1u, 0, 0, 0);
  why = err == UC_ERR_OK ? "" : uc_strerror(err);
  switch (err) {
    case UC_ERR_OK: return RunEnd::kStopped;
    case UC_ERR_FETCH_UNMAPPED: return RunEnd::kFetchUnmapped;
    case UC_ERR_FETCH_PROT: return RunEnd::kFetchProtected;
    case UC_ERR_INSN_INVALID: return RunEnd::kInvalidInstruction;
    default: return RunEnd::kOther;
  }
}

void UnicornCpu::Stop() { uc_emu_stop(uc_); }

void UnicornCpu::Invalidate(uint32_t begin, uint32_t end) { uc_ctl_remove_cache(uc_, begin, end); }

// Asking for the state that already holds returns early and keeps the translated code. An address
// enters code_hooks_ only when Unicorn took the hook, so a later removal has a valid handle.
void UnicornCpu::SetCodeHook(uint32_t addr, bool on) {
  auto it = code_hooks_.find(addr);
  if (on && it == code_hooks_.end()) {
    uc_hook h;
    if (uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(&Hooks::Code), this, addr, addr) == UC_ERR_OK)
      code_hooks_.emplace(addr, h);
  } else if (!on && it != code_hooks_.end()) {
    uc_hook_del(uc_, it->second);
    code_hooks_.erase(it);
  } else {
    return;
  }
  // Code translated before runs without the hook otherwise.
  Invalidate(addr, addr + 2);
}

// A step_hook_ of 0 means stepping is off. One hook over all addresses serves it, separate from
// those in code_hooks_, so both kinds can be active together.
void UnicornCpu::SetStepping(bool on, uint32_t code_begin, uint32_t code_end) {
  if (on == (step_hook_ != 0)) return;
  if (on) {
    uc_hook h;
    if (uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(&Hooks::Step), this, 1, 0) == UC_ERR_OK)
      step_hook_ = h;
  } else {
    uc_hook_del(uc_, step_hook_);
    step_hook_ = 0;
  }
  // Hook calls are built into translated code, so blocks made before stepping went on would run
  // without calling OnStep.
  Invalidate(code_begin, code_end);
}

}  // namespace board
