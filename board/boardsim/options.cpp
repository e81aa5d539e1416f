/*
 * Turns lists of words into an Options value, checks the merged result and builds the help text.
 * One static table drives both parsing and help, so an entry added there is accepted and listed
 * without further code. ParseOptions looks each word up in the table, then either calls the
 * entry's own function on Options or has the catalogue check an action and queues it for time 0.
 * Errors travel as text: an empty string means success, and the first message ends the parse.
 * ScriptHeader yields words in the form ParseOptions takes; CheckOptions belongs after the last
 * list, since it judges the combination and looks at the file system.
 */
#include "options.h"

#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "catalogue/action.h"
#include "catalogue/quote.h"
#include "eth_front.h"
#include "models/nand_flash.h"
#include "models/sd_card.h"
#include "monitor.h"
#include "tcp_port.h"
#include "trace_front.h"

namespace board {

namespace {
// Copies v to out when it is one of the words and returns an empty string; otherwise out keeps its
// old value and the message lists the words in the order given. With v = x and the words host and
// arm, noun engine, the message ends in "accepted: host, arm".
std::string OneOf(const std::string& v, std::initializer_list<const char*> words, const char* noun, const char* where,
                  std::string& out) {
  std::string list;
  for (const char* w : words) {
    if (v == w) {
      out = v;
      return {};
    }
    list += (list.empty() ? "" : ", ") + std::string(w);
  }
  return std::string("unknown ") + noun + " " + Quote(v) + where + "; accepted: " + list;
}

// The range is checked on the parsed number before it is narrowed to int, so 0 and 65536 are both
// refused and out stays unset.
std::string Port(const std::string& v, std::optional<int>& out) {
  const auto n = ParseWhole(v);
  if (!n || *n < 1 || *n > 65535) return "bad --gdb port " + Quote(v) + "; expected a number from 1 to 65535";
  out = static_cast<int>(*n);
  return {};
}

// "a|b|c" as "a, b or c".
std::string Alternatives(const std::string& form) {
  std::string s = form;
  // The last bar has to become "or" before the loop runs, because the loop turns every bar still
  // there into a comma. So pty|stdio|none reads "pty, stdio or none", and a form without a bar,
  // such as FILE, comes back as it was.
  const size_t last = s.rfind('|');
  if (last != std::string::npos && form.front() != '[') s.replace(last, 1, " or ");
  for (size_t at; (at = s.find('|')) != std::string::npos;) s.replace(at, 1, ", ");
  return s;
}

// Fields follow OptionSpec: flag, value form, help, repeatable, conflicts, apply, action. An entry
// has either an apply function or, with nullptr in its place, an action name; ParseOptions calls
// apply unchecked when there is no action. A conflict needs an entry on both sides, as --realtime
// and --fast have, because parsing only compares the current flag's list with the flags before it.
// The order here is the order of the help text.
const std::vector<OptionSpec> kOptions = {
    {"--engine", "host|arm", "default: host for a program name, arm for an .elf path", false, {},
     [](Options& o, const std::string& v) { return OneOf(v, {"host", "arm"}, "engine", "", o.session.engine); }},
    {"--script", "FILE", "run a scenario; exit 0 when every expectation held, 1 naming the first line that failed\n"
                         "(its header line \"#! boardsim [OPTIONS] [PROGRAM]\" gives the program and options;\n"
                         "cannot go with --run-for)",
     false, {"--monitor"},
     [](Options& o, const std::string& v) {
       o.script = v;
       return std::string();
     }},
    {"--run-for", "TIME", "run this much simulated time, then exit (e.g. 500ms, 12s, 1.5h)", false, {},
     [](Options& o, const std::string& v) {
       const auto t = ParseDuration(v);
       if (!t) return "malformed time " + Quote(v) + " for --run-for; expected " + kDurationForms;
       o.run_for = *t;
       return std::string();
     }},
    {"--state", "DIR", "keep the non-volatile parts in DIR (created when missing; its parent folder must exist)", false, {},
     [](Options& o, const std::string& v) {
       o.session.state_dir = v;
       return std::string();
     }},
    {"--fault", "NAME", "start with a fault (repeatable; the names are listed below)", true, {}, nullptr, "fault"},
    {"--ps2", "keyboard|mouse|none", "what is in the PS/2 socket (default keyboard)", false, {}, nullptr,
     "ps2"},
    {"--sd", "FILE", "microSD card image (created, partitioned and FAT-formatted when missing;\n"
                     "default: STATE/sdcard.img with --state, else the socket is empty)", false, {},
     [](Options& o, const std::string& v) {
       o.session.sd_image = v;
       return std::string();
     }},
    {"--sd-type", "sdsc1|sdsc2|sdhc|mmc", "the card's type (default sdhc)", false, {},
     [](Options& o, const std::string& v) {
       // The type is parsed only to see that it is known; the session gets the text itself.
       if (!ParseSdType(v)) return "unknown SD card type " + Quote(v) + "; accepted: " + kSdTypeNames;
       o.session.sd_type = v;
       return std::string();
     }},
    {"--sd-size", "SIZE", "size of an image made when FILE is missing (default 64M; bytes or K, M, G; at least 4M)", false, {},
     [](Options& o, const std::string& v) {
       // 0 is the parser's sign of failure, so a size of 0 gets the same message as malformed
       // text.
       const uint64_t size = ParseByteSize(v);
       if (size == 0) return "malformed size " + Quote(v) + " for --sd-size; expected bytes or a number with K, M or G (e.g. 64M)";
       std::string bytes, error;
       // The image built here is thrown away. Formatting it shows at once whether the size is one
       // a card image can have, with the formatter's own message, instead of when the session
       // needs the card.
       if (!SdImage::Format(bytes, size, error)) return error;
       o.session.sd_size = size;
       return std::string();
     }},
    {"--uart1", "pty|stdio|tcp:[ADDR:]PORT|none", "UART1's far end (default none): pty prints the device path for a\n"
                  "terminal program; tcp: one TCP client (nc, socat) at a time, at UART1's line settings\n"
                  "(ADDR default 127.0.0.1: loopback only)", false, {},
     [](Options& o, const std::string& v) {
       // The tcp: form carries an address, so it is parsed apart and stored whole, prefix
       // included. What reaches OneOf cannot start with tcp:, so the third word there never
       // matches and serves only the list of accepted forms.
       if (v.rfind("tcp:", 0) != 0)
         return OneOf(v, {"pty", "stdio", "tcp:[ADDR:]PORT", "none"}, "UART1 connection", " for --uart1", o.uart1);
       std::string error;
       if (ParseTcpAddress(v.substr(4), "--uart1 tcp:", error)) o.uart1 = v;
       return OneLine(error);
     }},
    {"--eth", "none|tap:IFNAME|pcap:DIR", "the Ethernet wire on a TAP device and/or captured to DIR/ethernet.pcap (default\n"
                                         "none; repeatable, so a run can have a TAP and a capture at once; DIR is made\n"
                                         "when its parent folder exists)",
     true, {},
     [](Options& o, const std::string& v) {
       std::string error;
       ParseEthOption(v, o, error);
       return error;
     }},
    {"--loopback", "rs485|can|arinc3|arinc4|analog", "start with that loop-back plug in (repeatable; default none;\n"
                   "arincN joins transmit and receive channel N; analog: DAC0 to ADC channel 3)",
     true, {}, nullptr, "loopback"},
    {"--analog-in", "MV", "ADC channel 3's level while the analog loop-back is out, 0-5000 mV (default: the board's\n"
                          "own: the current sensor with boardcheck-func, else 0)", false, {}, nullptr, "analog-in"},
    {"--sensor", "NAME=VALUE", "what a function-board sensor sees (repeatable): pressure in Pa 30000..110000 (default\n"
                               "101325), temperature in °C -40..85 (default 25; the BMP085 and the DS1621S alike), current\n"
                               "in mA 0..20000 (default 0)",
     true, {}, nullptr, "sensor"},
    {"--nand-id", "HEX", "the NAND chip by its five ID bytes (default ECF1009540, the board's 1 Gbit K9F1G08U0)", false, {},
     [](Options& o, const std::string& v) {
       std::string error;
       // The parser sees at most 32 characters of the value, which bounds its work and what it can
       // quote back; the default ID has ten.
       const std::optional<NandFlash::Id> id = NandFlash::ParseId(v.size() > 32 ? v.substr(0, 32) : v, error);
       // The geometry itself is not kept. The lookup refuses an ID that parses but belongs to no
       // known chip layout, before nand_id is changed.
       if (!id || !NandFlash::GeometryOf(*id, error)) return "--nand-id: " + OneLine(error);
       o.session.board.nand_id = *id;
       return std::string();
     }},
    {"--lcd", "term|none", "live view of the LCD in the terminal (default term in a terminal's foreground\n"
                          "without --script, --gdb or --uart1 stdio, else none)", false, {},
     [](Options& o, const std::string& v) { return OneOf(v, {"term", "none"}, "LCD view", "", o.lcd); }},
    {"--print-lcd", nullptr, "at exit, print the 8 text rows of the screen", false, {},
     [](Options& o, const std::string&) {
       o.print_lcd = true;
       return std::string();
     }},
    {"--screenshot", "FILE", "at exit, write the screen as PNG (its folder is checked at start)", false, {},
     [](Options& o, const std::string& v) {
       o.screenshot = v;
       return std::string();
     }},
    {"--vcd", "FILE", "logic analyzer: record the --probe pins and nets as a Value Change Dump (GTKWave, sigrok)",
     false, {},
     [](Options& o, const std::string& v) {
       o.vcd = v;
       return std::string();
     }},
    {"--probe", "NAME", "a pin (PA0..PF15) or a net (PS2_CLK, ...) to record (repeatable; the names are listed below)", true, {},
     [](Options& o, const std::string& v) {
       o.probes.push_back(v);
       return std::string();
     }},
    {"--web", "[ADDR:]PORT", "the board in a browser at http://ADDR:PORT/ (ADDR default 127.0.0.1: loopback only;\n"
                             "0.0.0.0 for every interface); pages of other sites are refused",
     false, {},
     [](Options& o, const std::string& v) {
       std::string error;
       const auto address = ParseWebAddress(v, error);
       if (address) o.web = *address;
       return OneLine(error);
     }},
    {"--gdb", "PORT", "ARM engine: wait for GDB on PORT (loopback) and let it hold the program until it detaches", false, {},
     [](Options& o, const std::string& v) {
       return Port(v, o.gdb_port);
     }},
    {"--trace", "WHAT[,WHAT...]", "one line per event on stderr, simulated time in us and the part: i2c, spi (with SD\n"
                                  "commands), uart, eth, lcd, irq, fault (firmware errors, fault changes), bus:PART\n"
                                  "(every register access of one block, e.g. bus:UART1); repeatable (default: none)",
     true, {},
     [](Options& o, const std::string& v) {
       std::string error;
       ParseTraceOption("--trace", v, o, error);
       return OneLine(error);
     }},
    {"--trace-file", "FILE", "the trace's lines into FILE instead of stderr (its folder is checked at start)", false, {},
     [](Options& o, const std::string& v) {
       o.trace_file = v;
       return std::string();
     }},
    {"--monitor", "stdio|tcp:[ADDR:]PORT", "commands while the board runs (ADDR default 127.0.0.1: loopback only):\n"
                  "every scenario command, peek, poke, regs, pause, continue, step, speed, trace, save, help\n"
                  "(default: none)", false, {"--script"},
     [](Options& o, const std::string& v) {
       std::string error;
       ParseMonitorOption(v, o, error);
       return OneLine(error);
     }},
    {"--strict", nullptr, "stop at the first access the board cannot honour (a firmware error)", false, {},
     [](Options& o, const std::string&) {
       o.session.strict = true;
       return std::string();
     }},
    {"--cpu-timing", "chip|ideal", "the core's cycles as the chip takes them, flash wait states included (default\n"
                                   "chip), or one cycle per instruction, for comparison", false, {},
     [](Options& o, const std::string& v) {
       std::string timing;
       // The word goes into a local first because the option is stored as an enum. On an unknown
       // word the error is set and cpu_timing is left alone.
       std::string error = OneOf(v, {"chip", "ideal"}, "CPU timing", " for --cpu-timing", timing);
       if (error.empty()) o.session.board.cpu_timing = timing == "ideal" ? CpuTiming::kIdeal : CpuTiming::kChip;
       return error;
     }},
    {"--realtime", nullptr, "pace to the wall clock (default when neither --script nor --run-for is given)", false, {"--fast"},
     [](Options& o, const std::string&) {
       // --realtime and --fast write the same optional, and leaving it unset is a third state that
       // lets the default depend on the other options.
       o.realtime = true;
       return std::string();
     }},
    {"--fast", nullptr, "run flat out (cannot go with --realtime)", false, {"--realtime"},
     [](Options& o, const std::string&) {
       o.realtime = false;
       return std::string();
     }},
};

// Matches the whole flag only: no abbreviations and no --flag=value form. The pointer goes into
// the static table, so it stays good for the rest of the run.
const OptionSpec* FindOption(const std::string& flag) {
  for (const OptionSpec& o : kOptions)
    if (flag == o.flag) return &o;
  return nullptr;
}

// An option that is an action at time 0: its words for the action's record.
std::optional<Words> ActionWords(const OptionSpec& spec, const std::string& v, std::string& error) {
  // Each action's record expects its own words: --loopback can becomes "can on", --sensor
  // pressure=90000 becomes "pressure 90000", and any other value is passed as a single word.
  const std::string name = spec.action;
  if (name == "loopback") return Words{v, "on"};
  if (name == "sensor") {
    // The split is at the first equals sign, so a later one stays in the value. Whether the name
    // and the value make sense is left to CheckCall.
    const size_t eq = v.find('=');
    if (eq == std::string::npos) {
      error = std::string("--sensor needs NAME=VALUE (") + "pressure (Pa), temperature (degC), current (mA)" +
              "), not " + Quote(v);
      return std::nullopt;
    }
    return Words{v.substr(0, eq), v.substr(eq + 1)};
  }
  return Words{v};
}

// Tests the folder, not the file, so a bad path is reported before a long run and not at its end.
// Nothing is created or opened here.
bool WritableFolderOf(const std::string& path, const char* flag, std::string& error) {
  // With an error_code the file system calls report instead of throwing. The code is not read,
  // since a failed query already counts as "not a folder".
  std::error_code ec;
  const std::filesystem::path p(path);
  if (std::filesystem::is_directory(p, ec)) {
    error = std::string("cannot write ") + path + " for " + flag + ": it is a folder; give a file name";
    return false;
  }
  // A bare name such as screen.png has no parent path; it stands for the current folder.
  const std::filesystem::path dir = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
  if (!std::filesystem::is_directory(dir, ec) || access(dir.c_str(), W_OK) != 0) {
    error = std::string("cannot write ") + path + " for " + flag + ": " +
            (std::filesystem::exists(dir, ec) ? "Permission denied" : "No such file or directory") +
            "; choose a writable file";
    return false;
  }
  return true;
}

// A folder boardsim may make: it exists, or its parent does.
bool FolderOrParent(const std::string& path, const std::string& flag, std::string& error) {
  std::error_code ec;
  const std::filesystem::path p(path);
  if (std::filesystem::exists(p, ec)) return true;
  // Only one missing level is accepted: with an existing folder a, a/b passes and a/b/c does not,
  // because its parent a/b is missing.
  const std::filesystem::path parent = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
  if (std::filesystem::is_directory(parent, ec)) return true;
  error = "cannot make the folder " + path + " for " + flag + ": " + parent.string() +
          " does not exist; give a folder that exists or one inside an existing folder";
  return false;
}
}  // namespace

const std::vector<OptionSpec>& OptionTable() { return kOptions; }

std::string Usage() {
  std::string s = "usage: boardsim [options] [PROGRAM]\n"
                  "  PROGRAM            boardcheck (default) | boardcheck-func | pixelshow | Ethernet | arincloop | "
                  "path/to/NAME.elf\n";
  // The help text starts in column 21. A short left part is padded to it, as "  --engine host|arm"
  // with its 19 characters gets two blanks; one of 21 or more pushes its help out by two blanks
  // instead. Later help lines have an empty left part, so they are always padded.
  for (const OptionSpec& o : kOptions) {
    std::string left = std::string("  ") + o.flag + (o.value ? std::string(" ") + o.value : "");
    const std::string help = o.help;
    size_t at = 0;
    for (bool first = true;; first = false) {
      const size_t end = help.find('\n', at);
      std::string line = first ? left : "";
      if (line.size() + 1 > 21) {
        s += line + "  " + help.substr(at, end == std::string::npos ? std::string::npos : end - at) + "\n";
      } else {
        line.resize(21, ' ');
        s += line + help.substr(at, end == std::string::npos ? std::string::npos : end - at) + "\n";
      }
      // The last line of a help text has no newline after it, so the search fails and ends the
      // loop after that line was added.
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  s += "  --help             this text: the options, faults, probes and scenario commands\n";
  return s;
}

// Options are applied as they are read, so after a failure out holds whatever came before the bad
// word and should not be used for a run.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
  out.session.board.cpu_timing = CpuTiming::kChip;  // boardsim keeps the chip's time unless told otherwise
  // Lives for one call, so repeats and table conflicts are judged within one list. A flag in a
  // scenario's header may therefore be given again on the command line.
  std::set<std::string> given;
  std::optional<std::string> program;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    // Parsing goes on after --help, so a mistake later in the list is still reported.
    if (a == "--help" || a == "-h") {
      out.help = true;
      continue;
    }
    const OptionSpec* spec = FindOption(a);
    if (!spec) {
      // Only a leading dash makes an unknown word an option; anything else, an empty word too, is
      // taken as the program.
      if (!a.empty() && a[0] == '-') {
        error = "unknown option " + Shown(a) + "; see boardsim --help";
        return false;
      }
      if (program) {
        error = "extra word " + Quote(a) + " after the program " + Quote(*program) +
                "; boardsim runs one program (options go before or after it)";
        return false;
      }
      program = a;
      continue;
    }
    if (!spec->repeatable && given.count(spec->flag)) {
      error = std::string(spec->flag) + " is given twice; give it once";
      return false;
    }
    // The flag itself is added to the set after this loop, so whichever of two conflicting flags
    // comes second raises the error.
    for (const char* other : spec->conflicts)
      if (given.count(other)) {
        error = std::string(other) + " and " + spec->flag + " cannot go together; give one of them";
        return false;
      }
    given.insert(spec->flag);
    std::string value;
    if (spec->value) {
      if (i + 1 >= args.size()) {
        error = std::string(spec->flag) + " needs " + Alternatives(spec->value);
        return false;
      }
      // The next word is the value whatever it looks like: --script --fast takes --fast as the
      // file name. Stepping i here keeps that word from being read again as an option.
      value = args[++i];
    }
    std::string problem;
    if (spec->action) {
      // The result is dereferenced at once, so an action name in the table must be one that
      // FindInput knows.
      const Action& action = *FindInput(spec->action);
      const auto words = ActionWords(*spec, value, error);
      if (!words) return false;
      problem = CheckCall(nullptr, action, *words);
      // Queued as the action's name followed by its words, e.g. "sensor pressure 90000", and only
      // after the check passed. Repeated options keep their order, which is the order in start.
      if (problem.empty()) out.session.start.push_back([&] {
        Words w{spec->action};
        w.insert(w.end(), words->begin(), words->end());
        return w;
      }());
    } else {
      problem = spec->apply(out, value);
    }
    if (!problem.empty()) {
      // An action's message is the one a scenario line or a web message gets, after the option's name.
      error = spec->action ? std::string(spec->flag) + ": " + problem : problem;
      return false;
    }
  }
  // Written only when this list names a program, so a list without one leaves an earlier list's
  // choice in place.
  if (program) {
    out.session.program = *program;
    out.program_given = true;
  }
  return true;
}

bool CheckOptions(const Options& o, std::string& error) {
  // This pair is not among the table's conflicts, so this is the one place that refuses it, within
  // a single list as well as across two.
  if (o.script && o.run_for) {
    error = "--script and --run-for cannot go together: a scenario runs until its last line (end it with wait TIME)";
    return false;
  }
  // An lcd that is still empty passes here: only a view asked for by name counts as a reader of
  // stdin.
  if (o.monitor && *o.monitor == "stdio" && (o.uart1 == "stdio" || o.lcd == "term")) {
    error = std::string("--monitor stdio and ") + (o.uart1 == "stdio" ? "--uart1 stdio" : "--lcd term") +
            " would both read stdin; give the monitor a TCP port (--monitor tcp:PORT)";
    return false;
  }
  // The table refuses this pair within one list; the test here catches --script and --monitor
  // coming from different lists.
  if (o.script && o.monitor) {
    error = "--script and --monitor cannot go together: a scenario runs its own lines, the monitor takes them in a free run";
    return false;
  }
  if (o.script) {
    std::error_code ec;
    // Catches only a folder. A script that does not exist passes this function.
    if (std::filesystem::is_directory(*o.script, ec)) {
      error = "--script " + Quote(*o.script) + " is a folder; give a scenario file";
      return false;
    }
  }
  // The first path that fails ends the check, so error holds one message about one option.
  if (o.screenshot && !WritableFolderOf(*o.screenshot, "--screenshot", error)) return false;
  if (o.vcd && !WritableFolderOf(*o.vcd, "--vcd", error)) return false;
  if (o.trace_file && !WritableFolderOf(*o.trace_file, "--trace-file", error)) return false;
  if (!o.eth_pcap.empty() && !FolderOrParent(o.eth_pcap, "--eth pcap:" + o.eth_pcap, error)) return false;
  if (o.session.state_dir && !FolderOrParent(*o.session.state_dir, "--state", error)) return false;
  return true;
}

// Three results: an empty list when the text has no header line, the words after "boardsim" when
// it has one, and nullopt with a message when the header names something else.
std::optional<std::vector<std::string>> ScriptHeader(const std::string& text, const std::string& tmp,
                                                     std::string& error) {
  std::vector<std::string> words;
  if (text.rfind("#!", 0) != 0) return words;
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Starts after the two characters of "#!", and reading by words skips blanks, so "#!boardsim"
  // and "#! boardsim" are the same.
  std::istringstream in(line.substr(2));
  std::string w;
  in >> w;
  if (w != "boardsim") {
    error = "1: the header line names " + Quote(w) + "; expected #! boardsim [OPTIONS] [PROGRAM]";
    return std::nullopt;
  }
  // Words are split at white space and quotes have no meaning, so a value in the header cannot
  // contain a blank.
  while (in >> w) {
    // Markers are replaced after the split, so a blank in tmp does not break a word in two. They
    // may stand anywhere in a word: with tmp /x/run, pcap:@TMP@/cap becomes pcap:/x/run/cap and
    // @STATE@ becomes /x/run/state.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"@STATE@", tmp + "/state"}, {"@TMP@", tmp}})
      for (size_t at; (at = w.find(from)) != std::string::npos;) w.replace(at, from.size(), to);
    words.push_back(w);
  }
  return words;
}

}  // namespace board
