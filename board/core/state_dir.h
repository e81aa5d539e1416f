// The folder where non-volatile parts keep their contents between runs.
// Files are replaced atomically (written aside as NAME.new, then renamed),
// so an interrupted run never leaves a half-written file; a NAME.new left by
// a run killed part-way is removed before NAME is read, never taken.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace board {

class StateDir {
 public:
  // Creates the folder when missing; empty optional and a message on failure.
  static std::optional<StateDir> Open(const std::filesystem::path& dir, std::string& error);
  const std::filesystem::path& Path() const { return dir_; }
  // nullopt with error empty when the file does not exist yet.
  std::optional<std::string> Read(const std::string& name, std::string& error) const;
  bool Write(const std::string& name, const std::string& content, std::string& error) const;
  // Removes NAME.new left by a save that did not finish; false with a message when it cannot.
  bool RemoveLeftover(const std::string& name, std::string& error) const;

 private:
  explicit StateDir(std::filesystem::path dir) : dir_(std::move(dir)) {}
  std::filesystem::path dir_;
};

}  // namespace board
