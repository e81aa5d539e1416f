// The LCD's 6x8 character font: six column bytes per Windows-1251 code, left
// to right; bit 0 is the top pixel, a 1 bit a dark pixel.
#pragma once
#include <stdint.h>

#define FONT_WIDTH 6
#define FONT_HEIGHT 8
#define FONT_CODES 256

typedef struct {
  uint8_t bytes[FONT_WIDTH * FONT_CODES];
} TFont;
static_assert(sizeof(TFont) == 1536);

// Kept under this name with external linkage: the virtual board reads it to
// match and decode screen text.
extern const TFont mt12864j_font;
