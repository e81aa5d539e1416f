// CAN line test: PC12 transmit data toggled every 5 s, PC11 receive data read back.
#pragma once
#include <stdint.h>

void can_Init(void);
// Toggles the transmit line when due; *write_res: the level the next
// toggle writes (after a toggle the opposite of the line's level),
// *read_res: the receive line (0/1).
void can_TestWork(char* write_res, char* read_res);
