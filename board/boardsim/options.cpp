#include "options.h"

#include <cstdlib>

#include "analog_commands.h"
#include "eth_front.h"
#include "funcboard_commands.h"
#include "models/sd_card.h"
#include "uart_front.h"
#include "web_server.h"

namespace board {

const char* Usage() {
  return "usage: boardsim [options] [PROGRAM]\n"
         "  PROGRAM            boardcheck (default) | boardcheck-func | pixelshow | Ethernet | arincloop | path/to/NAME.elf\n"
         "  --engine host|arm  default: host for a program name, arm for an .elf path\n"
         "  --script FILE      run a scenario; exit 0 when every expectation held, 1 naming the first line that failed\n"
         "  --run-for TIME     run this much simulated time, then exit (e.g. 500ms, 12s)\n"
         "  --state DIR        keep the non-volatile parts in DIR (created when missing)\n"
         "  --fault NAME       start with a fault (repeatable; the names are listed below)\n"
         "  --ps2 keyboard|mouse|none  what is plugged into the PS/2 socket (default: keyboard)\n"
         "  --sd FILE          microSD card image (created, partitioned and FAT-formatted when missing;\n"
         "                     default: STATE/sdcard.img with --state, else the socket is empty)\n"
         "  --sd-type sdsc1|sdsc2|sdhc|mmc  the card's type (default: sdhc)\n"
         "  --sd-size SIZE     size of an image made when FILE is missing (default: 64M; K, M, G suffixes)\n"
         "  --uart1 pty|stdio|none  UART1's far end: pty prints the device path for a terminal program\n"
         "  --eth none|tap:IFNAME|pcap:DIR  the Ethernet wire on a TAP device, captured to DIR/ethernet.pcap, or\n"
         "                     nothing (default none; repeatable: a TAP and a capture at once)\n"
         "  --loopback rs485|can|arinc3|arinc4|analog  start with that loop-back plugged (repeatable;\n"
         "                     default: none; arincN joins transmit and receive channel N; analog: DAC0 to ADC channel 3)\n"
         "  --analog-in MV     ADC channel 3's level when the analog loop-back is out, 0..5000 mV (default: the board's\n"
         "                     own: the current sensor with boardcheck-func, else 0)\n"
         "  --sensor NAME=VALUE  what a function-board sensor sees (repeatable): pressure Pa 30000..110000 (default\n"
         "                     101325), temperature degC -40..85 (default 25; BMP085 and DS1621S), current mA 0..20000 (default 0)\n"
         "  --nand-id HEX      five ID bytes of the NAND chip (default ECF1009540: 1 Gbit, 2048+64-byte pages)\n"
         "  --lcd term|none    live view of the LCD in the terminal\n"
         "  --print-lcd        at exit, print the 8 text rows of the screen\n"
         "  --screenshot FILE  at exit, write the screen as PNG\n"
         "  --vcd FILE         logic analyzer: record the --probe pins and nets as a Value Change Dump (GTKWave, sigrok)\n"
         "  --probe NAME       a pin (PA0..PF15) or net to record (repeatable; the names are listed below)\n"
         "  --web [ADDR:]PORT  the board in a browser at http://ADDR:PORT/ (ADDR default 127.0.0.1, loopback only;\n"
         "                     0.0.0.0 for every interface); pages of other sites are refused\n"
         "  --gdb PORT         serve the GDB remote protocol on PORT (ARM engine)\n"
         "  --strict           stop at the first access the board cannot honour (a firmware error)\n"
         "  --cpu-timing chip|ideal  the core's cycles as the chip takes them, flash wait states included (default\n"
         "                     chip), or one cycle per instruction, for comparison\n"
         "  --realtime|--fast  pace to the wall clock (interactive default) or run as fast as possible\n"
         ;
}

bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
  out.session.board.cpu_timing = CpuTiming::kChip;  // boardsim keeps the chip's time unless told otherwise
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    auto value = [&](const char* what) -> const std::string* {
      if (i + 1 >= args.size()) {
        error = a + " needs " + what;
        return nullptr;
      }
      return &args[++i];
    };
    if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--engine") {
      const std::string* v = value("host or arm");
      if (!v) return false;
      if (*v != "host" && *v != "arm") {
        error = "unknown engine \"" + *v + "\"; accepted: host, arm";
        return false;
      }
      out.session.engine = *v;
    } else if (a == "--script") {
      const std::string* v = value("a scenario file");
      if (!v) return false;
      out.script = *v;
    } else if (a == "--run-for") {
      const std::string* v = value("a time");
      if (!v) return false;
      const auto t = ParseDuration(*v);
      if (!t) {
        error = "malformed time \"" + *v + "\" for --run-for; expected " + kDurationForms;
        return false;
      }
      out.run_for = *t;
    } else if (a == "--state") {
      const std::string* v = value("a folder");
      if (!v) return false;
      out.session.state_dir = *v;
    } else if (a == "--fault") {
      const std::string* v = value("a fault name");
      if (!v) return false;
      if (!FaultSet::IsKnown(*v)) {
        error = "unknown fault \"" + *v + "\"; accepted: " + FaultSet::KnownNames();
        return false;
      }
      out.session.faults.push_back(*v);
    } else if (a == "--ps2") {
      const std::string* v = value("keyboard, mouse or none");
      if (!v) return false;
      if (*v != "keyboard" && *v != "mouse" && *v != "none") {
        error = "unknown PS/2 device \"" + *v + "\"; accepted: keyboard, mouse, none";
        return false;
      }
      out.session.ps2 = *v;
    } else if (a == "--sd") {
      const std::string* v = value("an SD card image file");
      if (!v) return false;
      out.session.sd_image = *v;
    } else if (a == "--sd-type") {
      const std::string* v = value(kSdTypeNames);
      if (!v) return false;
      if (!ParseSdType(*v)) {
        error = "unknown SD card type \"" + *v + "\"; accepted: " + kSdTypeNames;
        return false;
      }
      out.session.sd_type = *v;
    } else if (a == "--sd-size") {
      const std::string* v = value("a size such as 64M");
      if (!v) return false;
      const uint64_t size = ParseByteSize(*v);
      if (size == 0) {
        error = "malformed size \"" + *v + "\" for --sd-size; expected bytes or a number with K, M or G (e.g. 64M)";
        return false;
      }
      std::string bytes;
      if (!SdImage::Format(bytes, size, error)) return false;
      out.session.sd_size = size;
    } else if (a == "--screenshot") {
      const std::string* v = value("a PNG file name");
      if (!v) return false;
      out.screenshot = *v;
    } else if (a == "--lcd") {
      const std::string* v = value("term or none");
      if (!v) return false;
      if (*v != "term" && *v != "none") {
        error = "unknown LCD view \"" + *v + "\"; accepted: term, none";
        return false;
      }
      out.lcd = *v;
    } else if (a == "--print-lcd") {
      out.print_lcd = true;
    } else if (a == "--gdb") {
      const std::string* v = value("a TCP port");
      if (!v) return false;
      char* end = nullptr;
      const long port = std::strtol(v->c_str(), &end, 10);
      if (v->empty() || *end != '\0' || port < 1 || port > 65535) {
        error = "bad --gdb port \"" + *v + "\"; expected a number from 1 to 65535";
        return false;
      }
      out.gdb_port = static_cast<int>(port);
    } else if (a == "--vcd") {
      const std::string* v = value("a file name");
      if (!v) return false;
      out.vcd = *v;
    } else if (a == "--probe") {
      const std::string* v = value("a pin or net name (PE5, PS2_CLK, ...)");
      if (!v) return false;
      out.probes.push_back(*v);
    } else if (a == "--web") {
      const std::string* v = value("[ADDR:]PORT");
      if (!v) return false;
      const auto address = ParseWebAddress(*v, error);
      if (!address) return false;
      out.web = *address;
    } else if (a == "--strict") {
      out.session.strict = true;
    } else if (a == "--cpu-timing") {
      const std::string* v = value("chip or ideal");
      if (!v) return false;
      if (*v != "chip" && *v != "ideal") {
        error = "unknown CPU timing \"" + *v + "\"; accepted: chip, ideal";
        return false;
      }
      out.session.board.cpu_timing = *v == "ideal" ? CpuTiming::kIdeal : CpuTiming::kChip;
    } else if (a == "--realtime") {
      out.realtime = true;
    } else if (a == "--fast") {
      out.realtime = false;
    } else if (IsEthOption(a)) {
      const std::string* v = value("none, tap:IFNAME or pcap:DIR");
      if (!v || !ParseEthOption(*v, out, error)) return false;
    } else if (IsSerialOption(a)) {
      const std::string* v = value(SerialOptionValues(a));
      if (!v || !ParseSerialOption(a, *v, out, error)) return false;
    } else if (a == "--sensor") {
      const std::string* v = value("NAME=VALUE (pressure, temperature or current)");
      if (!v || !ParseSensorOption(*v, out, error)) return false;
    } else if (IsAnalogOption(a)) {
      const std::string* v = value(AnalogOptionValues(a));
      if (!v || !ParseAnalogOption(a, *v, out, error)) return false;
    } else if (!a.empty() && a[0] == '-') {
      error = "unknown option " + a + "; see boardsim --help";
      return false;
    } else {
      out.session.program = a;
    }
  }
  return true;
}

}  // namespace board
