// Register access and core intrinsics for the host build. A register is an
// object placed at its physical address that is never dereferenced: every
// read and write goes to the virtual board through the bound port.
#pragma once
#include <stdint.h>

uint32_t chip_HostRead(uint32_t addr, unsigned size);
void chip_HostWrite(uint32_t addr, uint32_t value, unsigned size);
void chip_HostTick(const volatile uint32_t* p);
void chip_HostNop(void);
void chip_HostSetPrimask(uint32_t v);
uint32_t chip_HostGetPrimask(void);
void chip_HostWfi(void);

template <typename T>
class chip_reg {
 public:
  chip_reg() = default;
  chip_reg(const chip_reg&) = delete;
  operator T() const { return static_cast<T>(chip_HostRead(Addr(), sizeof(T))); }
  chip_reg& operator=(T v) {
    chip_HostWrite(Addr(), v, sizeof(T));
    return *this;
  }
  chip_reg& operator=(const chip_reg& o) { return *this = static_cast<T>(o); }
  // Compound operators take the promoted operand and narrow the result, as
  // the target's compound assignment to an 8- or 16-bit register does.
  chip_reg& operator|=(uint32_t v) { return *this = static_cast<T>(static_cast<uint32_t>(*this) | v); }
  chip_reg& operator&=(uint32_t v) { return *this = static_cast<T>(static_cast<uint32_t>(*this) & v); }
  chip_reg& operator^=(uint32_t v) { return *this = static_cast<T>(static_cast<uint32_t>(*this) ^ v); }
  chip_reg& operator+=(uint32_t v) { return *this = static_cast<T>(static_cast<uint32_t>(*this) + v); }
  chip_reg& operator-=(uint32_t v) { return *this = static_cast<T>(static_cast<uint32_t>(*this) - v); }

 private:
  uint32_t Addr() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)); }
  T placeholder_;  // gives the register its size; never read or written
};

typedef chip_reg<uint32_t> chip_reg32;
typedef chip_reg<uint16_t> chip_reg16;
typedef chip_reg<uint8_t> chip_reg8;

static inline uint32_t chip_TickLoad(const volatile uint32_t* p) {
  chip_HostTick(p);
  return *p;
}

static inline void __NOP(void) { chip_HostNop(); }
static inline void __disable_irq(void) { chip_HostSetPrimask(1); }
static inline void __enable_irq(void) { chip_HostSetPrimask(0); }
static inline uint32_t __get_PRIMASK(void) { return chip_HostGetPrimask(); }
static inline void __WFI(void) { chip_HostWfi(); }
static inline void __DSB(void) {}
static inline void __ISB(void) {}
