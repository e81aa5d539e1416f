#include "snapshot.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "fuzz_check.h"
#include "itmr.h"

// The program's frames must stay on its own stack (in the arena), not on
// the sanitizer's side stacks. The board's memory is the arena's, outside the
// sanitizer's heap: what it would hold back in quarantine are the fuzzer's own
// copies of inputs, so a small one keeps the run's memory flat.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=0:quarantine_size_mb=16"; }

namespace fuzz {

namespace {

constexpr size_t kArenaSize = size_t{1} << 34;  // reserved, not committed
constexpr size_t kPage = 4096;
constexpr int kClasses = 40;  // block sizes 2^4 .. 2^43

// The allocator's own state lives at the start of the arena, so it goes back with it.
struct Arena {
  size_t used;
  void* free_list[kClasses];
};
// Before every block: its size class (and, for over-aligned blocks, how far back the block starts).
struct alignas(16) Header {
  uint32_t cls;
  uint32_t back;
};

uint8_t* g_base = nullptr;
thread_local bool t_on = false;

Arena& State() { return *reinterpret_cast<Arena*>(g_base); }

bool InArena(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return g_base && b >= g_base && b < g_base + kArenaSize;
}

void MapArena() {
  void* p = mmap(nullptr, kArenaSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  FUZZ_CHECK(p != MAP_FAILED, "cannot reserve the snapshot arena");
  g_base = static_cast<uint8_t*>(p);
  State().used = (sizeof(Arena) + 15) & ~size_t{15};
}

int ClassOf(size_t bytes) {
  int cls = 4;
  while ((size_t{1} << cls) < bytes) cls++;
  return cls;
}

void* ArenaAlloc(size_t size, size_t align) {
  if (!g_base) MapArena();
  const size_t extra = align > alignof(Header) ? align : 0;
  const int cls = ClassOf(size + sizeof(Header) + extra);
  FUZZ_CHECK(cls < kClasses, "an allocation of %zu bytes", size);
  Arena& a = State();
  uint8_t* block;
  if (void* f = a.free_list[cls]) {
    a.free_list[cls] = *static_cast<void**>(f);
    block = static_cast<uint8_t*>(f);
  } else {
    FUZZ_CHECK(a.used + (size_t{1} << cls) <= kArenaSize, "the snapshot arena is full");
    block = g_base + a.used;
    a.used += size_t{1} << cls;
  }
  uint8_t* data = block + sizeof(Header);
  if (extra) data = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(data) + align - 1) & ~(align - 1));
  auto* h = reinterpret_cast<Header*>(data) - 1;
  h->cls = static_cast<uint32_t>(cls);
  h->back = static_cast<uint32_t>(data - block);
  return data;
}

void ArenaFree(void* p) {
  auto* data = static_cast<uint8_t*>(p);
  const Header* h = reinterpret_cast<Header*>(data) - 1;
  uint8_t* block = data - h->back;
  const uint32_t cls = h->cls;
  *reinterpret_cast<void**>(block) = State().free_list[cls];
  State().free_list[cls] = block;
}

void* Allocate(size_t size, size_t align) {
  if (t_on) return ArenaAlloc(size, align);
  void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (size + align - 1) / align * align)
                                              : std::malloc(size ? size : 1);
  return p;
}

void Release(void* p) {
  if (!p) return;
  if (InArena(p))
    ArenaFree(p);
  else
    std::free(p);
}

}  // namespace

ArenaScope::ArenaScope(bool arena) : was_(t_on) { t_on = arena; }
ArenaScope::~ArenaScope() { t_on = was_; }

void CheckSameOutcome(const uint8_t* data, size_t size, const std::string& outcome) {
  // A fixed table of hashes: no allocation (the fuzzer would take one for a leak and run the input again).
  const auto hash = [](const void* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; i++) h = (h ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ull;
    return h | 1;
  };
  struct Seen {
    uint64_t input, outcome;
  };
  static Seen table[4096];
  const uint64_t in = hash(data, size), out = hash(outcome.data(), outcome.size());
  Seen& slot = table[in % 4096];
  FUZZ_CHECK(slot.input != in || slot.outcome == out, "the same input gave another outcome this time: %s",
             outcome.c_str());
  slot = {in, out};
}

ArenaSnapshot ArenaSnapshot::Take() {
  ArenaScope heap(false);  // the snapshot's own memory is no part of it
  ArenaSnapshot s;
  if (!g_base) MapArena();
  s.size_ = (State().used + kPage - 1) / kPage * kPage;
  s.fd_ = memfd_create("fuzz-snapshot", 0);
  FUZZ_CHECK(s.fd_ >= 0 && ftruncate(s.fd_, static_cast<off_t>(s.size_)) == 0, "cannot make the snapshot file");
  for (size_t at = 0; at < s.size_;) {
    const ssize_t n = pwrite(s.fd_, g_base + at, s.size_ - at, static_cast<off_t>(at));
    FUZZ_CHECK(n > 0, "cannot write the snapshot file");
    at += static_cast<size_t>(n);
  }
  s.statics_ = board::StaticImage::Of(reinterpret_cast<const void*>(&itmr_Init));
  FUZZ_CHECK(s.statics_.has_value(), "cannot find the firmware modules' statics");
  s.Restore();
  return s;
}

void ArenaSnapshot::Restore() {
  // A fresh private mapping of the file: every page the last input wrote is dropped.
  void* p = mmap(g_base, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd_, 0);
  FUZZ_CHECK(p == g_base, "cannot map the snapshot back");
  statics_->Restore();
}

}  // namespace fuzz

void* operator new(size_t size) {
  if (void* p = fuzz::Allocate(size, alignof(std::max_align_t))) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, std::align_val_t align) {
  if (void* p = fuzz::Allocate(size, static_cast<size_t>(align))) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t align) { return operator new(size, align); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return fuzz::Allocate(size, alignof(std::max_align_t)); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return fuzz::Allocate(size, alignof(std::max_align_t)); }
void operator delete(void* p) noexcept { fuzz::Release(p); }
void operator delete[](void* p) noexcept { fuzz::Release(p); }
void operator delete(void* p, size_t) noexcept { fuzz::Release(p); }
void operator delete[](void* p, size_t) noexcept { fuzz::Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { fuzz::Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { fuzz::Release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { fuzz::Release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { fuzz::Release(p); }
