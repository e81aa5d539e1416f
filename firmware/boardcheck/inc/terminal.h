// Line-oriented command terminal on UART1: connect, help, exit.
#pragma once
#include <stdint.h>

#define CMD_CNT 3
#define CMD_MAX_LENGTH 128

typedef void (*TCmdFunc)(char* cmd);

typedef struct {
  const char* cmd_str;  // the command word, matched as a prefix of the line
  TCmdFunc func;        // action, or null
  char session;         // 1: allowed now; 0: refused until connected
  char new_cmd;         // 1: a new prompt follows the action
  unsigned int reserv;
} TCmd;

// Empties the line being collected; the connection state stays.
void terminal_Init(void);
// Takes at most one received byte and acts on it.
void terminal_Work(void);
