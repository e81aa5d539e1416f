// Register accesses and core intrinsics of a host-built program, forwarded
// to the board bound by chip_host_run.
#include "chip_host.h"
#include "chip_port.h"

namespace {
ChipHostPort* g_port = nullptr;
}

void chip_HostBind(ChipHostPort* port) { g_port = port; }

uint32_t chip_HostRead(uint32_t addr, unsigned size) { return g_port->Read(addr, size); }
void chip_HostWrite(uint32_t addr, uint32_t value, unsigned size) { g_port->Write(addr, value, size); }
void chip_HostTick(const volatile uint32_t* p) { g_port->TickRead(p); }
void chip_HostNop(void) { g_port->Nop(); }
void chip_HostSetPrimask(uint32_t v) { g_port->SetPrimask(v != 0); }
uint32_t chip_HostGetPrimask(void) { return g_port->Primask() ? 1u : 0u; }
void chip_HostWfi(void) { g_port->WaitForInterrupt(); }
