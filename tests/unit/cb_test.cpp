// The circular byte buffer: capacity, order across the wrap, empty and full
// ends, and that no sequence of operations touches memory outside its storage.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>

#include "cb.h"

namespace {

// Storage with guard bytes on both sides.
template <size_t N>
struct Guarded {
  // Differs from the zeroes in buf, so a stray zero written past either end of the storage shows.
  static constexpr char kGuard = '\x5A';
  char before[16];
  char buf[N];
  char after[16];
  Guarded() {
    std::memset(before, kGuard, sizeof before);
    std::memset(buf, 0, sizeof buf);
    std::memset(after, kGuard, sizeof after);
  }
  // One loop checks both guards, so its bound must stay equal to the size of before and after.
  bool Intact() const {
    for (size_t i = 0; i < 16; i++)
      if (before[i] != kGuard || after[i] != kGuard) return false;
    return true;
  }
};

TEST(Cb, ABufferOf512HoldsExactly512AndRefusesThe513th) {
  Guarded<512> g;
  TCB cb;
  cb_Init(&cb, g.buf, 512);
  for (int i = 0; i < 512; i++) ASSERT_TRUE(cb_AddByte(&cb, static_cast<char>(i))) << i;
  EXPECT_FALSE(cb_AddByte(&cb, 'X'));
  EXPECT_EQ(cb_GetByteCnt(&cb), 512u);
  for (int i = 0; i < 512; i++) {
    char b = 0;
    ASSERT_TRUE(cb_GetByte(&cb, &b));
    EXPECT_EQ(b, static_cast<char>(i)) << "content unchanged by the refused byte";
  }
  EXPECT_TRUE(g.Intact());
}

TEST(Cb, After512AddsAnd512GetsBothIndicesAreBackAtZero) {
  Guarded<512> g;
  TCB cb;
  cb_Init(&cb, g.buf, 512);
  for (int i = 0; i < 512; i++) cb_AddByte(&cb, 'a');
  char b;
  for (int i = 0; i < 512; i++) cb_GetByte(&cb, &b);
  // 512 steps from 0 bring an index round to 0 again. Head and tail are then equal, as they also
  // are in a full buffer, so cnt is checked as well.
  EXPECT_EQ(cb.head, 0u);
  EXPECT_EQ(cb.tail, 0u);
  EXPECT_EQ(cb.cnt, 0u);
}

TEST(Cb, OrderIsKeptAcrossTheWrap) {
  Guarded<512> g;
  TCB cb;
  cb_Init(&cb, g.buf, 512);
  char b;
  // Moves both indices to 300 and leaves the buffer empty, so that the 400 bytes below run over
  // the end of the storage.
  for (int i = 0; i < 300; i++) cb_AddByte(&cb, 'x');
  for (int i = 0; i < 300; i++) cb_GetByte(&cb, &b);
  for (int i = 0; i < 400; i++) ASSERT_TRUE(cb_AddByte(&cb, static_cast<char>(i)));  // head wraps at 512
  // 300 + 400 = 700, and 700 - 512 = 188.
  EXPECT_EQ(cb.head, 188u);
  for (int i = 0; i < 400; i++) {
    ASSERT_TRUE(cb_GetByte(&cb, &b));
    ASSERT_EQ(b, static_cast<char>(i));
  }
  EXPECT_EQ(cb.tail, 188u);
}

TEST(Cb, GetOnAnEmptyBufferReturnsFalseAndLeavesTheByte) {
  Guarded<8> g;
  TCB cb;
  cb_Init(&cb, g.buf, 8);
  char b = 'q';
  EXPECT_FALSE(cb_GetByte(&cb, &b));
  EXPECT_EQ(b, 'q');
  // A get that still handed out this byte after the reset would turn b from 'q' into 'z'.
  cb_AddByte(&cb, 'z');
  cb_Reset(&cb);
  EXPECT_FALSE(cb_GetByte(&cb, &b)) << "reset empties";
  EXPECT_EQ(b, 'q');
  EXPECT_EQ(cb.pbuf, g.buf) << "reset keeps the storage";
  EXPECT_EQ(cb.buf_size, 8u);
}

TEST(Cb, ABufferNotYetSetUpRefusesEverything) {
  // The braces zero every field; without them a local TCB would hold indeterminate values.
  TCB cb{};  // as static storage starts: capacity 0, no storage
  char b = 'q';
  EXPECT_FALSE(cb_AddByte(&cb, 'a'));
  EXPECT_FALSE(cb_GetByte(&cb, &b));
  EXPECT_EQ(b, 'q');
}

TEST(Cb, ABufferOfOneAlternates) {
  Guarded<1> g;
  TCB cb;
  cb_Init(&cb, g.buf, 1);
  char b;
  for (char c = 'a'; c <= 'e'; c++) {
    ASSERT_TRUE(cb_AddByte(&cb, c));
    // '!' is outside 'a' to 'e', so the get below would show it if the refused byte had replaced
    // the stored one.
    ASSERT_FALSE(cb_AddByte(&cb, '!'));
    ASSERT_TRUE(cb_GetByte(&cb, &b));
    ASSERT_EQ(b, c);
  }
  EXPECT_TRUE(g.Intact());
}

TEST(Cb, RandomOperationsMatchAQueueAndStayInsideTheStorage) {
  // 37 is not a power of two, so wrapping an index with a bit mask would fail here.
  Guarded<37> g;
  TCB cb;
  cb_Init(&cb, g.buf, 37);
  std::deque<char> model;
  // The fixed seed gives the same sequence on every run, so a failing step number can be
  // reproduced.
  std::mt19937 rng(11);
  for (int step = 0; step < 100000; step++) {
    if (rng() % 2) {
      const char v = static_cast<char>(rng());
      const bool added = cb_AddByte(&cb, v);
      // The model still has its size from before the add: at 36 the byte must be taken, at 37
      // refused.
      ASSERT_EQ(added, model.size() < 37) << step;
      if (added) model.push_back(v);
    } else {
      char b = '?';
      const bool got = cb_GetByte(&cb, &b);
      ASSERT_EQ(got, !model.empty()) << step;
      if (got) {
        ASSERT_EQ(b, model.front()) << step;
        model.pop_front();
      }
    }
    ASSERT_EQ(cb_GetByteCnt(&cb), model.size());
    // An index must be wrapped by the time the operation returns, not at its next use.
    ASSERT_LT(cb.head, 37u);
    ASSERT_LT(cb.tail, 37u);
  }
  EXPECT_TRUE(g.Intact());
}

}  // namespace
