/*
 * Keeps named files in one folder for the parts' saved state. Open checks the folder once and is
 * the way to get a StateDir; after that, Write and RemoveLeftover must agree on the ".new" suffix,
 * since one creates the file the other clears away.
 */
#include "state_dir.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace board {

namespace fs = std::filesystem;

std::optional<StateDir> StateDir::Open(const fs::path& dir, std::string& error) {
  std::error_code ec;
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
    error = "state folder " + dir.string() + " is not a folder; name a folder (it is created when missing)";
    return std::nullopt;
  }
  fs::create_directories(dir, ec);
  if (ec) {
    error = "cannot create state folder " + dir.string() + ": " + ec.message();
    return std::nullopt;
  }
  if (access(dir.c_str(), R_OK | W_OK | X_OK) != 0) {
    error = "state folder " + dir.string() + " is not readable and writable: " + std::strerror(errno);
    return std::nullopt;
  }
  return StateDir(dir);
}

std::optional<std::string> StateDir::Read(const std::string& name, std::string& error) const {
  const fs::path file = dir_ / name;
  std::error_code ec;
  if (!fs::exists(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read " + file.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool StateDir::RemoveLeftover(const std::string& name, std::string& error) const {
  const fs::path tmp = dir_ / (name + ".new");
  std::error_code ec;
  // exists() follows links and gives false for a link whose target is gone, so links are tested
  // separately.
  if (fs::is_symlink(tmp, ec) || fs::exists(tmp, ec)) {
    fs::remove(tmp, ec);
    if (ec) {
      error = "cannot remove " + tmp.string() + ", left by a save that did not finish: " + ec.message();
      return false;
    }
  }
  return true;
}

bool StateDir::Write(const std::string& name, const std::string& content, std::string& error) const {
  const fs::path file = dir_ / name;
  // In the same folder as the final file, because a rename cannot cross file systems.
  const fs::path tmp = dir_ / (name + ".new");
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << content;
    // Pushes buffered bytes out now, so that a full disk shows in the stream's state before the
    // check. The old file is still untouched if this fails, and the enclosing scope closes the
    // stream before the rename.
    out.flush();
    if (!out) {
      error = "cannot write " + tmp.string() + ": " + std::strerror(errno);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(tmp, file, ec);
  if (ec) {
    error = "cannot replace " + file.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace board
