// Tunes on the buzzer pin PB2, the tone made in software note by note. A
// melody holds the main loop until it ends (the watchdog is fed per note).
#pragma once
#include <stdint.h>

#define MELODY1_NOTES 78
#define MELODY2_NOTES 56

// Frequency of each note in Hz (0 a rest) and its note value: the note
// lasts 1000 / value ms.
extern const int32_t melody[MELODY1_NOTES];
extern const int32_t tempo[MELODY1_NOTES];
extern const int32_t underworld_melody[MELODY2_NOTES];
extern const int32_t underworld_tempo[MELODY2_NOTES];
// The melody being played, as sing was told.
extern int32_t song;

// One tone of `frequency` Hz for `length` ms on PB2; targetPin is not used.
void buzz(int32_t targetPin, int32_t frequency, int32_t length);
// Melody 2 when s is 2, otherwise melody 1.
void sing(int32_t s);
