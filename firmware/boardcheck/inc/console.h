// Window toolkit: windows built from static element tables, the window
// stack, drawing, event dispatch, navigation and in-place editing, the
// status line and the backlight.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Element types
#define WET_NONE 0u  // end of an element table
#define WET_STATIC 1u
#define WET_BUTTON 2u
#define WET_SELECTOR 3u  // data: TWESelector
#define WET_NUM_EDIT 4u  // data: TWENumEdit

// Element attributes (bit 2 unused)
#define WEA_HIDDEN (1u << 0)
#define WEA_DISABLED (1u << 1)
#define WEA_NO_NUM_MARK (1u << 3)
#define WEA_LEADING_ZEROES (1u << 4)

#define NO_WND_ELEM_NUM 0xFFFFu
#define NO_WND_CUR_ELEM 0xFFFFu

#define CHAR_WE_MRK_EN '>'
#define CHAR_WE_MRK_DIS '-'
#define CHAR_WE_MRK_EDITING '*'

// Events
#define WE_DRAW 0u  // data: 0 complete drawing, 1 after scrolling
#define WE_BUTTON 1u
#define WE_KEYS 2u
#define WE_MOUSE 3u
#define WE_ENCODER 4u
#define WE_CYCLE 5u
#define WE_SET_CONTEXT 6u
#define WE_EDIT_CHANGE 7u
#define WE_EDIT_END 8u  // data: 1 accepted, 0 cancelled
#define WE_ELEM_ACT 9u
#define WE_PREV_WND_CLOSED 10u
#define WE_PARS_CHANGED 11u

// Numeric editors hold at most this many digits.
#define NUM_EDIT_MAX_POS 5

// True: the window handled an input event (or, for WE_EDIT_CHANGE, drew the
// element itself); ignored for the other events.
typedef bool (*TWndEventProc)(uint32_t code, uint32_t data);

typedef struct {
  uint32_t type;
  int32_t x;
  int32_t y;  // row of the window's virtual text
  uint16_t attr;
  const char* text;
  void* data;
  uint32_t num;  // 0-9 or NO_WND_ELEM_NUM; given at opening
} TWndElem;
static_assert(offsetof(TWndElem, x) == 4 && offsetof(TWndElem, y) == 8 && offsetof(TWndElem, attr) == 12);

typedef struct TWnd {
  uint32_t id;
  TWndElem* elem_table;  // ended by WET_NONE, or null
  TWndEventProc event_proc;
  uint32_t elem_cnt;
  uint32_t cur_elem;  // or NO_WND_CUR_ELEM
  int32_t y_top;      // virtual row shown on screen row 0
  bool editing;
  struct TWnd* next;  // the window below, null for the bottom one
} TWnd;

typedef struct {
  const char* const* val_text;
  uint32_t val_cnt;
  uint32_t cur_val;
  uint32_t saved_val;
} TWESelector;

typedef struct {
  uint16_t cur_val;
  uint16_t min_val;
  uint16_t max_val;
  uint32_t num_pos;  // digits, 1-5
  uint8_t bcd[NUM_EDIT_MAX_POS];  // most significant first
  uint32_t edit_state;  // digits typed in the current entry
  uint16_t saved_val;
} TWENumEdit;
static_assert(sizeof(TWENumEdit) == 28);

#define BEGIN_WE_TABLE(name) static TWndElem name[] = {
#define DEFINE_WE(type, x, y, attr, text, data) {(type), (x), (y), (attr), (text), (data), 0},
#define END_WE_TABLE() {WET_NONE, 0, 0, 0, NULL, NULL, 0}};

void console_Init(void);
void console_Work(void);
void console_OpenWnd(TWnd* wnd);
void console_CloseWnd(uint16_t res);
void console_RemoveWnd(uint16_t res);
void console_RestoreWnd(uint32_t wid);
void console_DrawWnd(void);
void console_DrawWndElem(TWnd* wnd, uint32_t ei);
void console_SetCurWndElem(uint32_t ei);
void console_ShowWndElem(uint32_t ei, bool show);
void console_EnableWndElem(uint32_t ei, bool enable);
bool console_IsEditing(void);
void console_SetEditState(bool set);
void console_ActivateElem(uint32_t ei);
void console_ParsChanged(void);
void NumEdit_SetVal(TWENumEdit* ne, uint16_t val);
void NumEdit_UpdateVal(TWENumEdit* ne);
