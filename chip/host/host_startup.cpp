// Vector table and reset entry of a host-built program. Handlers a program
// does not define stay the defaults: system ones return, the rest stop.
#include "chip_host.h"
#include "chip_port.h"

void chip_HostBind(ChipHostPort* port);
int main();

#include "../default_handlers.inc"

extern "C" void Reset_Handler(void) { main(); }

extern "C" ChipHostHandler const chip_host_vectors[CHIP_HOST_VECTOR_COUNT] = {
    nullptr,           Reset_Handler, NMI_Handler,    HardFault_Handler, nullptr, nullptr, nullptr, nullptr,
    nullptr,           nullptr,       nullptr,        SVC_Handler,       nullptr, nullptr, PendSV_Handler,
    SysTick_Handler,
#define CHIP_VECTOR(name) name,
#include "../vector_list.inc"
#undef CHIP_VECTOR
};

extern "C" void chip_host_run(ChipHostPort* port) {
  chip_HostBind(port);
  Reset_Handler();
}
