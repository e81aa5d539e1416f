// Window toolkit: the window stack, element drawing and numbering, scrolling,
// the event chain (window, current element, default navigation), in-place
// editing of selectors and numeric editors, backlight and status line.
// Drawing goes straight to the LCD, so only what changes is redrawn.
#include "console.h"

#include <stdio.h>
#include <string.h>

#include "button.h"
#include "buzzer.h"
#include "disp.h"
#include "encoder.h"
#include "error.h"
#include "itmr.h"
#include "keyboard.h"
#include "mouse.h"
#include "rtc.h"

#define CLICK_MS 200
#define BACKLIGHT_MS 10000
#define STATUS_MS 1000

static TWnd* CurWnd;
static bool fCurWndVisible;
static uint32_t stime;      // last input event
static uint32_t stime_rtc;  // last status-line refresh

// ---- drawing ----------------------------------------------------------------

static TWndElem* Elem(uint32_t ei) { return &CurWnd->elem_table[ei]; }

// Screen row of an element, and whether it lies in the window area.
static int32_t ElemRow(const TWndElem* e) { return e->y - CurWnd->y_top; }
static bool RowShown(int32_t row) { return row >= 0 && row < (int32_t)disp_YSize(); }

// Digits of an editor, kept within its digit buffer.
static uint32_t NumPos(const TWENumEdit* ne) {
  if (ne->num_pos < 1) return 1;
  if (ne->num_pos > NUM_EDIT_MAX_POS) return NUM_EDIT_MAX_POS;
  return ne->num_pos;
}

// The number and marker cells are written only inside the window area: an
// element scrolled off would otherwise land on the status line or, rows
// counting modulo 8, on another row.
static void DrawElemNum(uint32_t ei) {
  const TWndElem* e = Elem(ei);
  if ((e->attr & WEA_NO_NUM_MARK) || !RowShown(ElemRow(e))) return;
  disp_ShowChar((uint16_t)e->x, (uint16_t)ElemRow(e), (uint8_t)('0' + e->num));
}

static void DrawElemMarker(uint32_t ei, bool draw) {
  const TWndElem* e = Elem(ei);
  if ((e->attr & WEA_NO_NUM_MARK) || !RowShown(ElemRow(e))) return;
  uint8_t ch = ' ';
  if (draw) ch = (e->attr & WEA_DISABLED) ? CHAR_WE_MRK_DIS : CHAR_WE_MRK_EN;
  if (CurWnd->editing && ei == CurWnd->cur_elem) ch = CHAR_WE_MRK_EDITING;
  disp_ShowChar((uint16_t)(e->x + 1), (uint16_t)ElemRow(e), ch);
}

static void DrawNumEditValue(const TWndElem* e, bool editing_here, int32_t col, int32_t row) {
  const TWENumEdit* ne = (const TWENumEdit*)e->data;
  const uint32_t n = NumPos(ne);
  // Leading zeros are blanks while editing, and without WEA_LEADING_ZEROES always.
  bool show_zeros = !editing_here && (e->attr & WEA_LEADING_ZEROES);
  for (uint32_t i = 0; i < n; i++) {
    const uint8_t digit = ne->bcd[i];
    if (digit != 0 || i == n - 1) show_zeros = true;
    const uint8_t ch = (digit == 0 && !show_zeros) ? ' ' : (uint8_t)('0' + digit);
    disp_ShowChar((uint16_t)col, (uint16_t)row, ch);
    col++;
  }
}

static void DrawWndElem(uint32_t ei) {
  const TWndElem* e = Elem(ei);
  const uint32_t tlen = e->text ? (uint32_t)strlen(e->text) : 0;
  const bool editing_here = ei == CurWnd->cur_elem && CurWnd->editing;
  const int32_t row = ElemRow(e);
  if (!RowShown(row) || (e->attr & WEA_HIDDEN)) return;
  int32_t col = e->x;
  if (e->num != NO_WND_ELEM_NUM && !(e->attr & WEA_NO_NUM_MARK)) {
    DrawElemNum(ei);
    if (ei == CurWnd->cur_elem) DrawElemMarker(ei, true);
    col += 2;
  }
  // disp_ShowStr blanks the rest of the row: an element ends its row unless
  // later elements of the table follow it there.
  if (tlen > 0) {
    disp_ShowStr((uint16_t)col, (uint16_t)row, e->text);
    col += (int32_t)tlen;
  }
  if (e->type == WET_SELECTOR) {
    const TWESelector* sel = (const TWESelector*)e->data;
    // A value index past the table has no text to show.
    if (sel->val_text && sel->cur_val < sel->val_cnt) disp_ShowStr((uint16_t)col, (uint16_t)row, sel->val_text[sel->cur_val]);
  } else if (e->type == WET_NUM_EDIT) {
    DrawNumEditValue(e, editing_here, col, row);
  }
}

static void DrawWnd(uint32_t reason) {
  fCurWndVisible = true;
  disp_ClearRegion(0, 0, disp_XSize(), disp_YSize());
  CurWnd->event_proc(WE_DRAW, reason);
  if (CurWnd->elem_table)
    for (uint32_t ei = 0; CurWnd->elem_table[ei].type != WET_NONE; ei++) DrawWndElem(ei);
}

// True when the window had to scroll to show element ei.
static bool MakeElemVisible(uint32_t ei) {
  const TWndElem* e = Elem(ei);
  const int32_t row = ElemRow(e);
  if (row < 0) {
    CurWnd->y_top = e->y;
    return true;
  }
  if (row < (int32_t)disp_YSize()) return false;
  CurWnd->y_top += row - (int32_t)disp_YSize() + 1;
  return true;
}

static void ChangeCurElem(uint32_t ei) {
  if (ei == CurWnd->cur_elem) return;
  if (MakeElemVisible(ei)) {
    CurWnd->cur_elem = ei;
    DrawWnd(1);
    return;
  }
  // Without scrolling only the two marker cells change.
  if (CurWnd->cur_elem != NO_WND_CUR_ELEM) DrawElemMarker(CurWnd->cur_elem, false);
  DrawElemMarker(ei, true);
  CurWnd->cur_elem = ei;
}

// ---- window stack -------------------------------------------------------------

void console_Init(void) {
  CurWnd = NULL;
  fCurWndVisible = false;
  stime = stime_rtc = itmr_GetTick();
}

static bool InStack(const TWnd* wnd) {
  for (const TWnd* w = CurWnd; w; w = w->next)
    if (w == wnd) return true;
  return false;
}

void console_OpenWnd(TWnd* wnd) {
  // Pushing a window twice would link the stack into a loop.
  if (InStack(wnd)) return;
  wnd->editing = false;
  wnd->next = CurWnd;
  CurWnd = wnd;
  wnd->y_top = 0;
  wnd->cur_elem = NO_WND_CUR_ELEM;
  wnd->elem_cnt = 0;
  if (wnd->elem_table) {
    // Selectable elements are numbered 1-9, 0, 1, ...; hidden ones keep their number.
    uint32_t num = 1;
    uint32_t ei = 0;
    for (; wnd->elem_table[ei].type != WET_NONE; ei++) {
      TWndElem* e = &wnd->elem_table[ei];
      if (e->type == WET_STATIC) {
        e->num = NO_WND_ELEM_NUM;
        continue;
      }
      e->num = num;
      num = (num == 9) ? 0 : num + 1;
      if (wnd->cur_elem == NO_WND_CUR_ELEM && !(e->attr & WEA_HIDDEN)) wnd->cur_elem = ei;
    }
    wnd->elem_cnt = ei;
  }
  wnd->event_proc(WE_SET_CONTEXT, 0);
  DrawWnd(0);
}

// The bottom window is never closed.
static bool CloseWnd(void) {
  if (!CurWnd || !CurWnd->next) return false;
  CurWnd = CurWnd->next;
  fCurWndVisible = false;
  return true;
}

void console_CloseWnd(uint16_t res) {
  if (!CloseWnd()) return;
  CurWnd->event_proc(WE_PREV_WND_CLOSED, res);
  DrawWnd(0);
}

void console_RemoveWnd(uint16_t res) {
  CloseWnd();
  if (CurWnd) CurWnd->event_proc(WE_PREV_WND_CLOSED, res);
}

void console_RestoreWnd(uint32_t wid) {
  while (CurWnd && CurWnd->id != wid && CloseWnd()) {
  }
  if (CurWnd) DrawWnd(0);
}

void console_DrawWnd(void) {
  if (CurWnd) DrawWnd(0);
}

void console_DrawWndElem(TWnd* wnd, uint32_t ei) {
  if (wnd && wnd == CurWnd && fCurWndVisible) DrawWndElem(ei);
}

void console_SetCurWndElem(uint32_t ei) {
  CurWnd->cur_elem = ei;
  MakeElemVisible(ei);
}

void console_ShowWndElem(uint32_t ei, bool show) {
  if (show)
    Elem(ei)->attr &= (uint16_t)~WEA_HIDDEN;
  else
    Elem(ei)->attr |= WEA_HIDDEN;
}

void console_EnableWndElem(uint32_t ei, bool enable) {
  if (enable)
    Elem(ei)->attr &= (uint16_t)~WEA_DISABLED;
  else
    Elem(ei)->attr |= WEA_DISABLED;
}

bool console_IsEditing(void) { return CurWnd && CurWnd->editing; }

void console_SetEditState(bool set) {
  if (CurWnd) CurWnd->editing = set;
}

void console_ParsChanged(void) {
  if (CurWnd) CurWnd->event_proc(WE_PARS_CHANGED, 0);
}

// ---- numeric editor values --------------------------------------------------

void NumEdit_SetVal(TWENumEdit* ne, uint16_t val) {
  ne->cur_val = val;
  // Digits from the right until the value is used up; zeros to their left.
  // A value too long for the editor keeps only its last digits on screen.
  int32_t pos = (int32_t)NumPos(ne) - 1;
  for (; pos >= 0; pos--) {
    ne->bcd[pos] = (uint8_t)(val % 10);
    val = (uint16_t)(val / 10);
    if (val == 0) {
      pos--;
      break;
    }
  }
  for (; pos >= 0; pos--) ne->bcd[pos] = 0;
}

void NumEdit_UpdateVal(TWENumEdit* ne) {
  uint16_t v = 0;  // five digits above 65535 wrap, as 16-bit arithmetic does
  for (uint32_t i = 0; i < NumPos(ne); i++) v = (uint16_t)(v * 10 + ne->bcd[i]);
  ne->cur_val = v;
}

// ---- element behaviour --------------------------------------------------------

static bool IsSelect(uint32_t code, uint32_t data) {
  return (code == WE_BUTTON && data == BTN_SELECT) || (code == WE_KEYS && data == KEY_ENTER);
}
static bool IsCancel(uint32_t code, uint32_t data) {
  return (code == WE_BUTTON && data == BTN_LEFT) || (code == WE_KEYS && data == KEY_ESC);
}
static bool IsUp(uint32_t code, uint32_t data) {
  return (code == WE_BUTTON && data == BTN_UP) || (code == WE_KEYS && data == KEY_UP);
}
static bool IsDown(uint32_t code, uint32_t data) {
  return (code == WE_BUTTON && data == BTN_DOWN) || (code == WE_KEYS && data == KEY_DOWN);
}

static void RedrawCurElem(void) { console_DrawWndElem(CurWnd, CurWnd->cur_elem); }

static void EnterEdit(void) {
  CurWnd->editing = true;
  RedrawCurElem();
}

// The window may close itself or open another one on WE_EDIT_END.
static void LeaveEdit(bool ok) {
  TWnd* wnd = CurWnd;
  wnd->editing = false;
  wnd->event_proc(WE_EDIT_END, ok ? 1 : 0);
  if (CurWnd == wnd) RedrawCurElem();
}

static void ChangeNotice(uint32_t data) {
  if (!CurWnd->event_proc(WE_EDIT_CHANGE, data)) RedrawCurElem();
}

static void ButtonProc(uint32_t code, uint32_t data) {
  if (IsSelect(code, data)) CurWnd->event_proc(WE_ELEM_ACT, 0);
}

// Selectors wrap around in both directions; cancel restores the value editing began with.
static void SelectorProc(uint32_t code, uint32_t data) {
  TWESelector* sel = (TWESelector*)Elem(CurWnd->cur_elem)->data;
  if (IsSelect(code, data)) {
    if (!CurWnd->editing) {
      EnterEdit();
      sel->saved_val = sel->cur_val;
    } else {
      LeaveEdit(true);
    }
  } else if (IsCancel(code, data)) {
    sel->cur_val = sel->saved_val;
    LeaveEdit(false);
  } else if (IsUp(code, data)) {
    sel->cur_val = sel->cur_val ? sel->cur_val - 1 : sel->val_cnt - 1;
    ChangeNotice(0);
  } else if (IsDown(code, data)) {
    sel->cur_val = (sel->cur_val + 1 < sel->val_cnt) ? sel->cur_val + 1 : 0;
    ChangeNotice(1);
  }
}

// Digits enter from the right, as on a calculator; an entry of num_pos
// digits, or one clamped to the range, ends, and the next digit starts anew.
static void DigitEntry(TWENumEdit* ne, uint8_t d) {
  const uint32_t n = NumPos(ne);
  if (ne->edit_state == 0) {
    for (uint32_t i = 0; i + 1 < n; i++) ne->bcd[i] = 0;
  } else {
    for (uint32_t i = 0; i + 1 < n; i++) ne->bcd[i] = ne->bcd[i + 1];
  }
  ne->bcd[n - 1] = d;
  if (++ne->edit_state >= n) ne->edit_state = 0;
  NumEdit_UpdateVal(ne);
  if (ne->cur_val < ne->min_val) {
    NumEdit_SetVal(ne, ne->min_val);
    ne->edit_state = 0;
  } else if (ne->cur_val > ne->max_val) {
    NumEdit_SetVal(ne, ne->max_val);
    ne->edit_state = 0;
  }
  ChangeNotice(0);
}

// Button fast mode (auto-repeat) is on while an editor entered with SELECT
// is being edited, so that a held up or down steps the value quickly.
static void NumEditProc(uint32_t code, uint32_t data) {
  TWENumEdit* ne = (TWENumEdit*)Elem(CurWnd->cur_elem)->data;
  if (IsSelect(code, data)) {
    if (!CurWnd->editing) {
      ne->edit_state = 0;
      EnterEdit();
      ne->saved_val = ne->cur_val;
      if (code == WE_BUTTON) button_SetFastMode(1);
    } else {
      LeaveEdit(true);
      button_SetFastMode(0);
    }
  } else if (IsCancel(code, data)) {
    NumEdit_SetVal(ne, ne->saved_val);
    LeaveEdit(false);
    button_SetFastMode(0);
  } else if (IsUp(code, data)) {
    if (ne->cur_val == ne->max_val) return;
    NumEdit_SetVal(ne, (uint16_t)(ne->cur_val + 1));
    ne->edit_state = 0;
    ChangeNotice(0);
  } else if (IsDown(code, data)) {
    if (ne->cur_val == ne->min_val) return;
    NumEdit_SetVal(ne, (uint16_t)(ne->cur_val - 1));
    ne->edit_state = 0;
    ChangeNotice(0);
  } else if (code == WE_KEYS && data >= '0' && data <= '9') {
    DigitEntry(ne, (uint8_t)(data - '0'));
  } else if (code == WE_BUTTON) {
    RedrawCurElem();
  }
}

// While a window is editing, every button and key goes to the edited element.
static bool ElemProc(uint32_t code, uint32_t data) {
  if (code != WE_BUTTON && code != WE_KEYS) return false;
  if (!CurWnd->editing && !IsSelect(code, data)) return false;
  if (CurWnd->cur_elem == NO_WND_CUR_ELEM || (Elem(CurWnd->cur_elem)->attr & WEA_DISABLED)) return true;
  switch (Elem(CurWnd->cur_elem)->type) {
    case WET_BUTTON: ButtonProc(code, data); break;
    case WET_SELECTOR: SelectorProc(code, data); break;
    case WET_NUM_EDIT: NumEditProc(code, data); break;
    default: break;
  }
  return true;
}

// The next numbered, not hidden element from `from` on in steps of `step`.
static uint32_t FindSelectable(int32_t from, int32_t step) {
  for (int32_t i = from; i >= 0 && i < (int32_t)CurWnd->elem_cnt; i += step) {
    const TWndElem* e = Elem((uint32_t)i);
    if (e->num != NO_WND_ELEM_NUM && !(e->attr & WEA_HIDDEN)) return (uint32_t)i;
  }
  return NO_WND_CUR_ELEM;
}

// Back, and navigation that stops at the first and last selectable element.
static void WndProc(uint32_t code, uint32_t data) {
  if (IsCancel(code, data)) {
    if (CurWnd->next) console_CloseWnd(0);
    return;
  }
  if (CurWnd->cur_elem == NO_WND_CUR_ELEM) return;
  uint32_t target = NO_WND_CUR_ELEM;
  if (IsUp(code, data)) target = FindSelectable((int32_t)CurWnd->cur_elem - 1, -1);
  if (IsDown(code, data)) target = FindSelectable((int32_t)CurWnd->cur_elem + 1, 1);
  if (target != NO_WND_CUR_ELEM) ChangeCurElem(target);
}

// Window routine, then the current element, then the default behaviour;
// the later stages act on whatever window is on top by then.
static void Dispatch(uint32_t code, uint32_t data) {
  if (CurWnd->event_proc(code, data)) return;
  if (ElemProc(code, data)) return;
  WndProc(code, data);
}

void console_ActivateElem(uint32_t ei) {
  ChangeCurElem(ei);
  ElemProc(WE_BUTTON, BTN_SELECT);
}

// ---- one pass -------------------------------------------------------------------

static void ShowStatus(void) {
  char line[40];
  const TTime t = rtc_GetTime();
  snprintf(line, sizeof line, "%02d.%02d.%02d %02d:%02d:%02d%s", t.date, t.month, t.year - 2000, t.hour, t.min,
           t.sec, error_Is() ? " !" : "  ");
  disp_ShowStr(0, disp_YSize(), line);
}

// At most one input per pass, by priority: buttons, keyboard, encoder, mouse.
void console_Work(void) {
  bool event = false;
  const uint16_t button = button_Press();
  if (button != BTN_NONE) {
    event = true;
    if (CurWnd) Dispatch(WE_BUTTON, button);
  } else {
    // A key read while the mouse owns the socket is dropped.
    const uint8_t key = keyboard_GetKey();
    if (key != 0 && wnd_choose == WND_CHOOSE_KEYBOARD) {
      event = true;
      if (CurWnd) Dispatch(WE_KEYS, key);
    } else {
      uint32_t enc = 0;
      TMousePos state;
      if (encoder_GetValue(&enc)) {
        event = true;
        if (CurWnd) Dispatch(WE_ENCODER, enc);
      } else if (mouse_GetState(&state) && wnd_choose == WND_CHOOSE_MOUSE) {
        event = true;
        if (CurWnd) Dispatch(WE_MOUSE, 0);
      }
    }
  }
  if (CurWnd) CurWnd->event_proc(WE_CYCLE, 0);
  if (event) {
    buzzer_On(CLICK_MS);
    disp_LedOn();
    stime = itmr_GetTick();
  }
  if (itmr_IsTime(stime, BACKLIGHT_MS)) disp_LedOff();
  if (itmr_IsTime(stime_rtc, STATUS_MS)) {
    ShowStatus();
    stime_rtc = itmr_GetTick();
  }
}
