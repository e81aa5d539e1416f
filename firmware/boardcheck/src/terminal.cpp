// Command terminal: bytes are collected into a line until LF (CR is
// dropped, so CR LF works too); the line is looked up in the command table.
// A line that would not leave room for its NUL is dropped silently.
#include "terminal.h"

#include <string.h>

#include "uart.h"

static void connect(char* cmd);
static void help(char* cmd);
static void exitterm(char* cmd);

static TCmd Cmd[CMD_CNT] = {
    {"connect", connect, 1, 0, 0},
    {"help", help, 0, 1, 0},
    {"exit", exitterm, 0, 0, 0},
};

static char CmdBuf[CMD_MAX_LENGTH];
static unsigned int CmdCurPos;

static void connect(char* cmd) {
  for (unsigned int i = 1; i < CMD_CNT; i++) Cmd[i].session = 1;
  uart_SendStr("hello: >");
}

static void help(char* cmd) { uart_SendStr("help function!\r\n"); }

static void exitterm(char* cmd) {
  uart_SendStr("goodbuy!\r\n");
  for (unsigned int i = 1; i < CMD_CNT; i++) Cmd[i].session = 0;
}

static void ProcessCmd(char* cmd) {
  const TCmd* found = 0;
  for (unsigned int i = 0; i < CMD_CNT && !found; i++)
    if (strncmp(cmd, Cmd[i].cmd_str, strlen(Cmd[i].cmd_str)) == 0) found = &Cmd[i];
  if (!found) {
    if (CmdCurPos != 0) uart_SendStr("unknown cmd!\r\n>");
    return;
  }
  if (!found->session) {
    uart_SendStr("session is not exists!\r\n>");
    return;
  }
  if (found->func) found->func(cmd);
  if (found->new_cmd) uart_SendStr("\r\n>");
}

void terminal_Init(void) {
  memset(CmdBuf, 0, sizeof CmdBuf);
  CmdCurPos = 0;
}

void terminal_Work(void) {
  char b;
  if (!uart_GetByte(&b)) return;
  if (CmdCurPos >= CMD_MAX_LENGTH - 1) {
    terminal_Init();
    return;
  }
  if (b != '\n' && b != '\r') CmdBuf[CmdCurPos++] = b;
  if (b == '\n') {
    CmdBuf[CmdCurPos] = 0;
    ProcessCmd(CmdBuf);
    terminal_Init();
  }
}
