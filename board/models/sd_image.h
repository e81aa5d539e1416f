// A raw SD card image file (MBR and FAT volume) as a block store: every
// block written goes to the file at once. A missing image is made as a
// partitioned, formatted card (FAT16; FAT32 from 512 MiB).
// Not modelled: wear, erase granularity, the card's own controller cache.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace board {

// The card around the image.
enum class SdType { kSdsc1, kSdsc2, kSdhc, kMmc };

class SdImage {
 public:
  static constexpr uint32_t kBlock = 512;
  static constexpr uint64_t kDefaultSize = 64ull << 20;
  static constexpr uint64_t kMinSize = 4ull << 20;  // room for a FAT16 volume behind the 1 MiB gap

  // Opens an existing image (read-write). nullptr and a message on failure.
  static std::unique_ptr<SdImage> Open(const std::string& path, std::string& error);
  // Creates a partitioned, formatted image; written aside and renamed, so
  // a failure leaves nothing behind.
  static std::unique_ptr<SdImage> Create(const std::string& path, uint64_t size, std::string& error);
  // Formats a volume image into `bytes` (the whole card, MBR included);
  // false with a message when the size cannot hold one.
  static bool Format(std::string& bytes, uint64_t size, std::string& error);
  ~SdImage();

  const std::string& Path() const { return path_; }
  uint64_t Size() const { return size_; }
  uint64_t Blocks() const { return size_ / kBlock; }
  bool Read(uint64_t block, uint8_t* out) const;
  bool Write(uint64_t block, const uint8_t* data);

 private:
  SdImage(std::string path, int fd, uint64_t size) : path_(std::move(path)), fd_(fd), size_(size) {}
  std::string path_;
  int fd_;
  uint64_t size_;
};

// "64M", "64MiB", "1G", "512K", "67108864": bytes; nullopt-like 0 on bad text.
uint64_t ParseByteSize(const std::string& text);

}  // namespace board
