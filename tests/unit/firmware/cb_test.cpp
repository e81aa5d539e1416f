// The circular byte buffer: capacity, order across the wrap, empty and full
// ends, and that no sequence of operations touches memory outside its storage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <string>

#include "cb.h"

namespace {

// Storage with guard bytes on both sides.
template <size_t N>
struct Guarded {
  static constexpr char kGuard = '\x5A';
  char before[16];
  char buf[N];
  char after[16];
  Guarded() {
    std::memset(before, kGuard, sizeof before);
    std::memset(buf, 0, sizeof buf);
    std::memset(after, kGuard, sizeof after);
  }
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

// Filled and emptied to the end of the storage, it is empty and takes a full
// 512 again, in order, without a byte outside its storage.
TEST(Cb, AfterAFullFillAndDrainItIsEmptyAndHolds512Again) {
  Guarded<512> g;
  TCB cb;
  cb_Init(&cb, g.buf, 512);
  char b = 'q';
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < 512; i++) ASSERT_TRUE(cb_AddByte(&cb, static_cast<char>(i * 3 + round))) << round << ", " << i;
    ASSERT_FALSE(cb_AddByte(&cb, 'X')) << round;
    for (int i = 0; i < 512; i++) {
      ASSERT_TRUE(cb_GetByte(&cb, &b)) << round << ", " << i;
      ASSERT_EQ(b, static_cast<char>(i * 3 + round)) << round << ", " << i;
    }
    EXPECT_EQ(cb_GetByteCnt(&cb), 0u);
    EXPECT_FALSE(cb_GetByte(&cb, &b)) << round;
  }
  EXPECT_TRUE(g.Intact());
}

TEST(Cb, OrderIsKeptAcrossTheWrap) {
  Guarded<512> g;
  TCB cb;
  cb_Init(&cb, g.buf, 512);
  char b;
  for (int i = 0; i < 300; i++) cb_AddByte(&cb, 'x');
  for (int i = 0; i < 300; i++) cb_GetByte(&cb, &b);
  // 300 + 400 runs past the end of the 512-byte storage.
  for (int i = 0; i < 400; i++) ASSERT_TRUE(cb_AddByte(&cb, static_cast<char>(i)));
  EXPECT_EQ(cb_GetByteCnt(&cb), 400u);
  for (int i = 0; i < 400; i++) {
    ASSERT_TRUE(cb_GetByte(&cb, &b));
    ASSERT_EQ(b, static_cast<char>(i));
  }
  EXPECT_FALSE(cb_GetByte(&cb, &b));
  EXPECT_TRUE(g.Intact());
}

TEST(Cb, GetOnAnEmptyBufferReturnsFalseAndLeavesTheByte) {
  Guarded<8> g;
  TCB cb;
  cb_Init(&cb, g.buf, 8);
  char b = 'q';
  EXPECT_FALSE(cb_GetByte(&cb, &b));
  EXPECT_EQ(b, 'q');
  cb_AddByte(&cb, 'z');
  cb_Reset(&cb);
  EXPECT_FALSE(cb_GetByte(&cb, &b)) << "reset empties";
  EXPECT_EQ(b, 'q');
  // Reset keeps the storage and its size: eight bytes fit again, in order.
  for (char c = '1'; c <= '8'; c++) ASSERT_TRUE(cb_AddByte(&cb, c));
  EXPECT_FALSE(cb_AddByte(&cb, '9'));
  std::string stored(g.buf, 8);
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, "12345678") << "the bytes are in the storage given to cb_Init";
  for (char c = '1'; c <= '8'; c++) {
    ASSERT_TRUE(cb_GetByte(&cb, &b));
    EXPECT_EQ(b, c);
  }
  EXPECT_TRUE(g.Intact());
}

TEST(Cb, ABufferNotYetSetUpRefusesEverything) {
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
    ASSERT_FALSE(cb_AddByte(&cb, '!'));
    ASSERT_TRUE(cb_GetByte(&cb, &b));
    ASSERT_EQ(b, c);
  }
  EXPECT_TRUE(g.Intact());
}

TEST(Cb, RandomOperationsMatchAQueueAndStayInsideTheStorage) {
  Guarded<37> g;
  TCB cb;
  cb_Init(&cb, g.buf, 37);
  std::deque<char> model;
  std::mt19937 rng(11);
  for (int step = 0; step < 100000; step++) {
    if (rng() % 2) {
      const char v = static_cast<char>(rng());
      const bool added = cb_AddByte(&cb, v);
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
  }
  EXPECT_TRUE(g.Intact());
}

}  // namespace
