// Module tests: code of the test binary run as the program, with the
// handlers it names (part of the test harness, not of boardsim).
#pragma once
#include <array>
#include <functional>

#include "engine/program.h"

namespace board {

// The firmware modules it calls live in a shared library
// whose statics are put back at every start, as a chip reset would.
class FunctionProgram final : public HostProgram {
 public:
  using Vectors = std::array<ChipHostHandler, CHIP_HOST_VECTOR_COUNT>;
  FunctionProgram(std::function<void()> body, Vectors vectors = {}, StaticImage* statics = nullptr)
      : body_(std::move(body)), vectors_(vectors), statics_(statics) {}
  std::string Name() const override { return "test"; }
  void RestoreStatics() override {
    if (statics_) statics_->Restore();
  }
  void Run(ChipHostPort* port) override;
  ChipHostHandler Vector(int exception) const override { return vectors_.at(static_cast<size_t>(exception)); }
  std::optional<std::vector<uint8_t>> ReadSymbolBytes(const std::string&) const override { return std::nullopt; }

 private:
  std::function<void()> body_;
  Vectors vectors_;
  StaticImage* statics_;
};

}  // namespace board
