// The test file as a reader expects it, formatted here on its own (not by
// the log module), and sample sets for it.
#pragma once
#include <string>

#include "rtc.h"

namespace fattest {

struct Samples {
  unsigned int time[10];
  unsigned short temp[10], pres[10];
};

// Ten samples from 12:(34+salt):00 on, with temperature readings that show
// the formatting's edges (no leading zeros after the point, 0, 65535).
inline Samples SomeSamples(unsigned salt) {
  Samples s{};
  const unsigned short temps[10] = {25123, 20045, 1005, 0, 999, 1000, 31000, 65535, 21500, 7};
  for (int i = 0; i < 10; i++) {
    s.time[i] = 120000 + (34 + salt) * 100 + i;
    s.temp[i] = temps[i];
    s.pres[i] = static_cast<unsigned short>(740 + i + salt);
  }
  return s;
}

inline std::string SampleLine(unsigned int time, unsigned short temp, unsigned short pres) {
  return std::to_string(time / 10000) + ":" + std::to_string(time / 100 % 100) + ":" + std::to_string(time % 100) +
         "          " + std::to_string(temp / 1000) + "." + std::to_string(temp % 1000) + "   " +
         std::to_string(pres) + "\r\n";
}

inline std::string Expected(const TTime& t, const Samples& s) {
  std::string out = "-------TEST FILE--------\r\n";
  out += "Date:" + std::to_string(t.date) + "." + std::to_string(t.month) + "." + std::to_string(t.year) + "\r\n";
  out += "Time(ds1339)   Temper.  Pressure\r\n";
  for (int i = 0; i < 10; i++) out += SampleLine(s.time[i], s.temp[i], s.pres[i]);
  out += "----------End----------\r\n";
  return out;
}

}  // namespace fattest
