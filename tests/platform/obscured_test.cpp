/*
 * Checks that ObscuredInt and ObscuredBool act like the plain types while keeping the plain number
 * out of their bytes and reporting outside changes. A test writes a value, may alter the object's
 * raw bytes behind its back, and then reads it; the read is what triggers the check and the
 * callback. The fixture counts those callbacks in detections, which has to stay 0 in the tests
 * that alter nothing.
 */
#include "game/platform/Obscured.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace chroma {
namespace {

class ObscuredTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Obscured::SetMemoryTamperCallback([this] { ++detections; });
  }
  // The callback is shared by the process and holds this, so it must be cleared before the fixture
  // is destroyed.
  void TearDown() override { Obscured::SetMemoryTamperCallback({}); }

  template <typename T>
  static void FlipByte(T& value, size_t offset) {
    // Works on a copy of the object's bytes, so none of its operators run and nothing gets sealed
    // again. XOR with a nonzero mask is sure to change the byte; offset must be below sizeof(T).
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    bytes[offset] ^= 0x5a;
    std::memcpy(static_cast<void*>(&value), bytes, sizeof(T));
  }

  int detections = 0;
};

TEST_F(ObscuredTest, IntReadsBackWhatWasWritten) {
  for (int32_t v : {0, 1, -1, 42, 123456789, INT_MIN, INT_MAX}) {
    ObscuredInt x = v;
    EXPECT_EQ(static_cast<int32_t>(x), v);
    ObscuredInt y;
    y = v;
    EXPECT_EQ(y, v);
    ObscuredInt copy = x;
    EXPECT_EQ(copy, v);
  }
  EXPECT_EQ(detections, 0);
}

TEST_F(ObscuredTest, BoolReadsBackWhatWasWritten) {
  ObscuredBool b;
  EXPECT_FALSE(b);
  b = true;
  EXPECT_TRUE(b);
  ObscuredBool copy = b;
  EXPECT_TRUE(copy);
  b = false;
  EXPECT_FALSE(b);
  EXPECT_TRUE(copy);
  EXPECT_EQ(detections, 0);
}

TEST_F(ObscuredTest, ArithmeticBehavesLikeA32BitInt) {
  ObscuredInt x = 10;
  x += 5;
  EXPECT_EQ(x, 15);
  x -= 20;
  EXPECT_EQ(x, -5);
  EXPECT_EQ(x++, -5);
  EXPECT_EQ(x, -4);
  EXPECT_EQ(--x, -5);
  ObscuredInt top = INT_MAX;
  top += 1;
  // Arithmetic wraps around at both ends of the range.
  EXPECT_EQ(top, INT_MIN);
  ObscuredInt bottom = INT_MIN;
  bottom -= 1;
  EXPECT_EQ(bottom, INT_MAX);
  EXPECT_EQ(detections, 0);
}

// A memory scanner looks for the plain number; it must not be stored, and
// rewriting the same value must change the stored words.
TEST_F(ObscuredTest, PlainValueIsNotInMemory) {
  const int32_t value = 0x12345678;
  ObscuredInt x = value;
  std::vector<unsigned char> first(sizeof x);
  std::memcpy(first.data(), &x, sizeof x);
  // Tries every byte offset, aligned or not; the last one tried is sizeof x minus 4.
  for (size_t i = 0; i + sizeof value <= sizeof x; ++i) {
    int32_t word;
    std::memcpy(&word, first.data() + i, sizeof word);
    EXPECT_NE(word, value) << "at offset " << i;
  }
  x = value;
  std::vector<unsigned char> second(sizeof x);
  std::memcpy(second.data(), &x, sizeof x);
  EXPECT_NE(first, second);
}

TEST_F(ObscuredTest, ChangingAnyStoredByteOfAnIntIsDetectedOnce) {
  // Going up to sizeof means that no byte of the object may be left out of the check, padding
  // included.
  for (size_t offset = 0; offset < sizeof(ObscuredInt); ++offset) {
    detections = 0;
    ObscuredInt x = 500;
    FlipByte(x, offset);
    (void)static_cast<int32_t>(x);
    EXPECT_EQ(detections, 1) << "byte " << offset;
    // The value is sealed again after the report: later reads are quiet and
    // writes work as before.
    int32_t after = x;
    EXPECT_EQ(detections, 1) << "byte " << offset;
    EXPECT_EQ(static_cast<int32_t>(x), after);
    x = 7;
    EXPECT_EQ(x, 7);
    EXPECT_EQ(detections, 1);
  }
}

TEST_F(ObscuredTest, ChangingAnyStoredByteOfABoolIsDetected) {
  for (bool start : {false, true}) {
    for (size_t offset = 0; offset < sizeof(ObscuredBool); ++offset) {
      detections = 0;
      ObscuredBool b = start;
      FlipByte(b, offset);
      (void)static_cast<bool>(b);
      EXPECT_EQ(detections, 1) << "value " << start << " byte " << offset;
      (void)static_cast<bool>(b);
      EXPECT_EQ(detections, 1);
    }
  }
}

TEST_F(ObscuredTest, NoCallbackRegisteredIsHarmless) {
  Obscured::SetMemoryTamperCallback({});
  ObscuredInt x = 3;
  FlipByte(x, 0);
  (void)static_cast<int32_t>(x);
  // The empty callback replaced the fixture's, so the count stays 0 although a byte was changed.
  EXPECT_EQ(detections, 0);
}

}  // namespace
}  // namespace chroma
