// The seam between a host-built program and the virtual board that runs it.
// The board implements ChipHostPort; the program's shared object exports
// chip_host_vectors and chip_host_run.
#pragma once
#include <stdint.h>

class ChipHostPort {
 public:
  virtual uint32_t Read(uint32_t addr, unsigned size) = 0;
  virtual void Write(uint32_t addr, uint32_t value, unsigned size) = 0;
  // Called before every read of the millisecond counter at p.
  virtual void TickRead(const volatile uint32_t* p) = 0;
  virtual void Nop() = 0;
  virtual void SetPrimask(bool masked) = 0;
  virtual bool Primask() const = 0;
  virtual void WaitForInterrupt() = 0;

 protected:
  ~ChipHostPort() = default;
};

typedef void (*ChipHostHandler)(void);

// One pass of a program's NOP loop on the chip: cycles, 32-bit code fetches
// from flash, instructions. A program whose loop is not delay()'s exports it
// as chip_host_nop_pass (add_firmware's NOP_PASS).
struct ChipHostNopPass {
  uint32_t cycles, fetches, instructions;
};
#define CHIP_HOST_VECTOR_COUNT 48  // 16 system exceptions + 32 interrupt lines

extern "C" {
// Binds the program to a board and runs it from its reset handler.
void chip_host_run(ChipHostPort* port);
extern ChipHostHandler const chip_host_vectors[CHIP_HOST_VECTOR_COUNT];
}
