// A 16-pin port (A-F): output latch, direction, function, pulls, open drain.
// Parts on the board drive or read pins from outside, or meet the pin on a
// net (wired-AND with a pull-up); listeners see every change of a pin's
// level on the wire. Not modelled: drive strength, the
// glitch filter, analog levels (analog pins read 0).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/access_log.h"
#include "core/device.h"
#include "core/net.h"
#include "core/registers.h"

namespace board {

class Port : public Device {
 public:
  static constexpr int kPins = 16;
  Port(char letter, AccessLog& log);
  std::string Name() const override { return std::string("PORT") + letter_; }
  std::vector<RegisterName> RegisterNames() const override { return regs_.Names(); }
  uint32_t Read(uint32_t offset, unsigned size) override;
  void Write(uint32_t offset, uint32_t value, unsigned size) override;
  void Reset() override;
  // Setting an output latch to what it holds already changes no pin.
  bool IsQuietWrite(uint32_t offset, uint32_t value) const override;

  char Letter() const { return letter_; }
  // A part outside the chip drives the pin, or lets go of it (nullopt). On a
  // pin attached to a net this is one more open-drain driver: false pulls low.
  void Drive(int pin, std::optional<bool> level);
  // The pin joins the net: its output (push-pull high or low, open-drain
  // low) drives the net, and it reads the net's level.
  void Attach(int pin, Net& net);
  Net* NetOf(int pin) const { return nets_[pin].net; }
  // A peripheral function of the chip drives the pin while FUNC selects it.
  void DriveFunction(int pin, std::optional<bool> level);
  bool Level(int pin) const { return (levels_ >> pin) & 1u; }
  uint32_t Levels() const { return levels_; }
  bool IsOutput(int pin) const;
  uint32_t Latch() const { return latch_; }
  uint32_t Func(int pin) const { return (func_ >> (2 * pin)) & 3u; }
  void OnChange(int pin, std::function<void(bool)> cb) { listeners_[pin].push_back(std::move(cb)); }

 private:
  void Sync();  // the fields below from the register table
  void Masks();
  void Recompute();
  void UpdateLevels();
  std::optional<bool> ChipOutput(int pin) const;
  char letter_;
  RegisterFile regs_;
  uint32_t latch_ = 0, oe_ = 0, func_ = 0, analog_ = 0, pull_ = 0, pd_ = 0, pwr_ = 0;
  uint32_t levels_ = 0;
  uint32_t ext_driven_ = 0, ext_high_ = 0;  // parts driving from outside
  uint32_t port_out_ = 0, func_pins_ = 0, net_pins_ = 0;  // digital pins: port outputs, peripheral functions, on nets
  std::array<std::optional<bool>, kPins> function_{};
  std::array<std::vector<std::function<void(bool)>>, kPins> listeners_;
  struct NetPin {
    Net* net = nullptr;
    Net::DriverId chip = 0, outside = 0;
  };
  std::array<NetPin, kPins> nets_{};
};

// One pin of a port, as a part on the board is wired to it.
struct PortPin {
  Port* port;
  int pin;
  bool Level() const { return port->Level(pin); }
  void Drive(std::optional<bool> level) const { port->Drive(pin, level); }
  void OnChange(std::function<void(bool)> cb) const { port->OnChange(pin, std::move(cb)); }
};

}  // namespace board
