// Melodies: each note is a square wave of its frequency made with counted
// busy-waits (interrupts still run and lengthen the half-waves), then a
// pause of 1.3 times the note's length.
#include "buzzer_melody.h"

#include "chip_lib.h"
#include "itmr.h"
#include "misc.h"
#include "notes.h"
#include "wdt.h"

static const int32_t melodyPin = 3;  // nominal; the tone always goes to PB2

// Melody 1: a bright wake-up tune between E4 and A5, six phrases of 13 notes.
const int32_t melody[MELODY1_NOTES] = {
    NOTE_E5, NOTE_G5, NOTE_A5, NOTE_G5, NOTE_E5, NOTE_C5, NOTE_D5, NOTE_E5, 0, NOTE_C5, NOTE_A4, NOTE_G4, NOTE_A4,
    NOTE_C5, NOTE_E5, NOTE_G5, NOTE_E5, NOTE_D5, NOTE_C5, NOTE_B4, NOTE_C5, 0, NOTE_G4, NOTE_B4, NOTE_D5, NOTE_C5,
    NOTE_A4, NOTE_C5, NOTE_E5, NOTE_A5, NOTE_G5, NOTE_F5, NOTE_E5, NOTE_D5, 0, NOTE_F5, NOTE_E5, NOTE_D5, NOTE_E5,
    NOTE_G4, NOTE_A4, NOTE_B4, NOTE_C5, NOTE_D5, NOTE_E5, NOTE_F5, NOTE_G5, 0, NOTE_E5, NOTE_C5, NOTE_G4, NOTE_E4,
    NOTE_E5, NOTE_G5, NOTE_A5, NOTE_G5, NOTE_E5, NOTE_C5, NOTE_D5, NOTE_E5, 0, NOTE_D5, NOTE_B4, NOTE_G4, NOTE_B4,
    NOTE_C5, 0,       NOTE_C5, NOTE_E5, NOTE_G5, 0,       NOTE_G5, NOTE_E5, NOTE_C5, NOTE_D5, NOTE_B4, NOTE_G4, NOTE_C5,
};
const int32_t tempo[MELODY1_NOTES] = {
    12, 12, 9, 12, 12, 12, 12, 9, 12, 12, 12, 12, 9,
    12, 12, 9, 12, 12, 12, 12, 9, 12, 12, 12, 12, 9,
    12, 12, 12, 9, 12, 12, 12, 9, 12, 12, 12, 12, 9,
    12, 12, 12, 12, 12, 12, 12, 9, 12, 12, 12, 12, 9,
    12, 12, 9, 12, 12, 12, 12, 9, 12, 12, 12, 12, 9,
    9, 12, 12, 12, 9, 12, 12, 12, 12, 12, 12, 12, 9,
};

// Melody 2: a slow, low theme between D2 and C4, four phrases of 14 notes.
const int32_t underworld_melody[MELODY2_NOTES] = {
    NOTE_D2,  NOTE_A2,  NOTE_D3, NOTE_F3, NOTE_E3,  NOTE_D3, NOTE_C3,  NOTE_A2, 0, NOTE_AS2, NOTE_A2, NOTE_G2, NOTE_F2,  NOTE_E2,
    NOTE_D2,  NOTE_F2,  NOTE_A2, NOTE_D3, NOTE_C3,  NOTE_AS2, NOTE_A2, NOTE_G2, 0, NOTE_A2,  NOTE_CS3, NOTE_E3, NOTE_A3, 0,
    NOTE_AS2, NOTE_D3,  NOTE_F3, NOTE_AS3, NOTE_A3, NOTE_G3, NOTE_F3,  NOTE_E3, 0, NOTE_F3,  NOTE_E3, NOTE_D3, NOTE_CS3, NOTE_A2,
    NOTE_D3,  NOTE_E3,  NOTE_F3, NOTE_G3, NOTE_A3,  NOTE_C4, NOTE_AS3, NOTE_A3, 0, NOTE_G3,  NOTE_F3, NOTE_E3, NOTE_D3,  NOTE_D2,
};
const int32_t underworld_tempo[MELODY2_NOTES] = {
    6,  6,  6,  6,  10, 10, 10, 3, 18, 12, 12, 12, 12, 6,
    6,  6,  6,  6,  12, 12, 12, 3, 18, 10, 10, 10, 3,  6,
    10, 10, 10, 6,  12, 12, 12, 6, 18, 12, 12, 12, 6,  3,
    12, 12, 12, 12, 10, 6,  10, 6, 18, 10, 10, 10, 3,  3,
};

int32_t song;

void buzz(int32_t targetPin, int32_t frequency, int32_t length) {
  const int32_t d = frequency > 0 ? 1000000 / frequency : 0;  // period in us
  const int32_t count = frequency * length / 1000;
  for (int32_t i = 0; i < count; i++) {
    PORT_SetBits(MDR_PORTB, PORT_Pin_2);
    delay((uint32_t)(10 * d));
    PORT_ResetBits(MDR_PORTB, PORT_Pin_2);
    delay((uint32_t)(10 * d));
  }
}

void sing(int32_t s) {
  song = s;
  const int32_t* notes = melody;
  const int32_t* values = tempo;
  int32_t size = MELODY1_NOTES;
  if (song == 2) {
    notes = underworld_melody;
    values = underworld_tempo;
    size = MELODY2_NOTES;
  }
  for (int32_t i = 0; i < size; i++) {
    const int32_t noteDuration = 1000 / values[i];
    buzz(melodyPin, notes[i], noteDuration);
    itmr_Delay((uint32_t)(noteDuration * 130 / 100));  // the pause: 1.3 note lengths
    buzz(melodyPin, 0, noteDuration);
    wdt_ReLoad();
  }
}
