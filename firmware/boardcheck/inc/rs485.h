// RS485 line test: PC10 transmitter enable, PC13 transmit data toggled
// every 5 s, PC14 receive data read back.
#pragma once
#include <stdint.h>

void rs485_Init(void);
void rs485_TransmitterCtrl(unsigned char ctrl);
// Toggles the transmit line when due; *write_res: the level the next
// toggle writes (after a toggle the opposite of the line's level),
// *read_res: the receive line (0/1).
void rs485_TestWork(char* write_res, char* read_res);
