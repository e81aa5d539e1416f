// Start-up logos: the board maker's, then the chip maker's, each for a little
// over 1.5 s; the screen is blank when intro_Init returns.
#pragma once
#include <stdint.h>

#define KVR_WIDTH 104
#define CHIPMAKER_WIDTH 76
#define LOGO_PAGES 8

// Column by column, 8 bytes per column for the pages from the top; in a byte
// the most significant bit is the top pixel and a 0 bit a dark pixel.
typedef struct {
  uint8_t bytes[KVR_WIDTH * LOGO_PAGES];
} TKvrImage;
typedef struct {
  uint8_t bytes[CHIPMAKER_WIDTH * LOGO_PAGES];
} TChipmakerImage;
static_assert(sizeof(TKvrImage) == 832 && sizeof(TChipmakerImage) == 608);

extern const TKvrImage KVR_IMAGE;
extern const TChipmakerImage CHIPMAKER_IMAGE;

void intro_Init(void);
