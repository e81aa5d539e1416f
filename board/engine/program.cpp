/*
 * Loads a firmware build as a shared object and copies its writable memory before chip_host_run is
 * called, so that a later reset can put those bytes back in place. Load ties the steps together:
 * symbol table, dlopen, entry and vector lookup, then the copy, for which StaticImage::Of walks
 * the program headers of the loaded objects. The image holds raw addresses into the object, so
 * Restore and Fingerprint need the handle to be still open.
 */
#include "program.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <filesystem>

#include "elf_symbols.h"

namespace board {

namespace {
struct FindCtx {
  const void* symbol = nullptr;
  uintptr_t base = 0;
  std::vector<std::pair<uintptr_t, size_t>> writable;
  bool found = false;
};

// The segments hold the sanitizer's red zones between variables too: copy them
// past its checks (and past memcpy, which it watches), a word at a time where
// both are aligned; a fuzzer restores them before every input, so the copy
// carries no coverage hooks either.
#if defined(__clang__)
__attribute__((no_sanitize("address", "coverage")))
#elif defined(__GNUC__)
__attribute__((no_sanitize("address")))
#endif
void CopyRaw(uint8_t* to, const uint8_t* from, size_t size) {
  // Words are possible only when both pointers have the same offset within 8 bytes: single bytes
  // go first until both are aligned (5 past a boundary takes 3), then words, then the tail. The
  // volatile accesses keep the compiler from turning the loops back into a memcpy call.
  size_t i = 0;
  if ((reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from)) % 8 == 0) {
    for (; i < size && reinterpret_cast<uintptr_t>(to + i) % 8 != 0; i++)
      static_cast<volatile uint8_t*>(to)[i] = static_cast<const volatile uint8_t*>(from)[i];
    for (; i + 8 <= size; i += 8)
      *reinterpret_cast<volatile uint64_t*>(to + i) = *reinterpret_cast<const volatile uint64_t*>(from + i);
  }
  for (; i < size; i++) static_cast<volatile uint8_t*>(to)[i] = static_cast<const volatile uint8_t*>(from)[i];
}

// dl_iterate_phdr calls this for one loaded object after another: 0 goes on to the next, 1 ends
// the walk once the object holding the symbol is recorded.
int FindSegments(dl_phdr_info* info, size_t, void* data) {
  auto* ctx = static_cast<FindCtx*>(data);
  const auto addr = reinterpret_cast<uintptr_t>(ctx->symbol);
  bool mine = false;
  for (int i = 0; i < info->dlpi_phnum; i++) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    if (ph.p_type == PT_LOAD && addr >= start && addr < start + ph.p_memsz) mine = true;
  }
  if (!mine) return 0;
  ctx->found = true;
  ctx->base = info->dlpi_addr;
  uintptr_t relro_start = 0, relro_end = 0;
  for (int i = 0; i < info->dlpi_phnum; i++) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_GNU_RELRO) {
      relro_start = info->dlpi_addr + ph.p_vaddr;
      relro_end = relro_start + ph.p_memsz;
    }
  }
  for (int i = 0; i < info->dlpi_phnum; i++) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_W)) continue;
    uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    const uintptr_t end = start + ph.p_memsz;
    // The part made read-only after relocation is not program state.
    if (relro_end > start && relro_start <= start) start = std::min(relro_end, end);
    // With a segment at 0x3000..0x5000 and RELRO at 0x3000..0x4000 only 0x4000..0x5000 is kept:
    // Restore would fault on the read-only pages. A segment wholly inside RELRO comes out empty
    // and is dropped.
    if (end > start) ctx->writable.emplace_back(start, end - start);
  }
  return 1;
}
}  // namespace

std::unique_ptr<SharedObjectProgram> SharedObjectProgram::Load(const std::string& path, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    error = "program " + path + " not found; build it with the host preset (cmake --build --preset host)";
    return nullptr;
  }
  std::unique_ptr<SharedObjectProgram> p(new SharedObjectProgram);
  std::string symbols_error;
  p->symbols_ = ElfSymbols::Read(path, symbols_error);  // without them the program runs; its variables stay unread
  p->name_ = std::filesystem::path(path).stem().string();
  // RTLD_NOW resolves the functions here, before the image is copied, so no lazy binding changes
  // the writable segments afterwards. RTLD_LOCAL keeps the program's symbols out of the lookups of
  // objects loaded later.
  p->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!p->handle_) {
    error = "cannot load program " + path + ": " + dlerror();
    return nullptr;
  }
  p->run_ = reinterpret_cast<void (*)(ChipHostPort*)>(dlsym(p->handle_, "chip_host_run"));
  p->vectors_ = static_cast<const ChipHostHandler*>(dlsym(p->handle_, "chip_host_vectors"));
  if (!p->run_ || !p->vectors_) {
    error = path + " is not a host-built program (no chip_host_run or chip_host_vectors)";
    return nullptr;
  }
  // Taken after dlopen has relocated the object and run its constructors, and before Run: this is
  // the state RestoreStatics goes back to.
  p->image_ = StaticImage::Of(reinterpret_cast<const void*>(p->vectors_));
  if (!p->image_) {
    error = "cannot find the memory of program " + path;
    return nullptr;
  }
  return p;
}

SharedObjectProgram::~SharedObjectProgram() {
  if (handle_) dlclose(handle_);
}

std::optional<StaticImage> StaticImage::Of(const void* symbol) {
  FindCtx ctx;
  ctx.symbol = symbol;
  dl_iterate_phdr(FindSegments, &ctx);
  if (!ctx.found) return std::nullopt;
  StaticImage image;
  image.load_base_ = ctx.base;
  for (const auto& [start, size] : ctx.writable) {
    auto* addr = reinterpret_cast<uint8_t*>(start);
    Segment segment{addr, std::vector<uint8_t>(size)};
    CopyRaw(segment.image.data(), addr, size);
    image.segments_.push_back(std::move(segment));
  }
  return image;
}

uint64_t StaticImage::Fingerprint() const {
  // FNV-1a over 64-bit words: a few kilobytes, once or twice per idle millisecond.
  uint64_t h = 1469598103934665603ull;
  for (const Segment& s : segments_) {
    // The hash reads the live memory; the image gives only the length. 20 bytes make two words and
    // four single bytes.
    const size_t words = s.image.size() / 8;
    for (size_t i = 0; i < words; i++) {
      uint64_t w;
      std::memcpy(&w, s.addr + 8 * i, 8);
      h = (h ^ w) * 1099511628211ull;
    }
    for (size_t i = words * 8; i < s.image.size(); i++) h = (h ^ s.addr[i]) * 1099511628211ull;
  }
  return h;
}

void StaticImage::Restore() {
  for (Segment& s : segments_) CopyRaw(s.addr, s.image.data(), s.image.size());
}

ChipHostHandler SharedObjectProgram::Vector(int exception) const {
  return exception >= 0 && exception < CHIP_HOST_VECTOR_COUNT ? vectors_[exception] : nullptr;
}

std::optional<std::vector<uint8_t>> SharedObjectProgram::ReadSymbolBytes(const std::string& name) const {
  if (!symbols_) return std::nullopt;
  // Variables with internal linkage carry the _ZL prefix of their mangled name.
  auto sym = symbols_->Find(name);
  // For the name count this looks up _ZL5count.
  if (!sym) sym = symbols_->Find("_ZL" + std::to_string(name.size()) + name);
  if (!sym || sym->size == 0) return std::nullopt;
  // The symbol's value is relative to the object, so the load base is added; the bytes come from
  // live memory, not from the image.
  const auto* p = reinterpret_cast<const uint8_t*>(image_->LoadBase() + sym->value);
  return std::vector<uint8_t>(p, p + sym->size);
}

}  // namespace board
