/*
 * Checks CByteReader and CByteCursor on small arrays: loads in both byte orders, refusal at and
 * past the end without wrapping, and the cursor's sticky bad state.
 */
#include <gtest/gtest.h>

#include "platform/byte_reader.h"

TEST(ByteReader, LoadsBothByteOrdersInsideTheSpan) {
  const uint8_t b[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  CByteReader r(b, sizeof b);
  uint16_t w;
  uint32_t d;
  uint64_t q;
  int32_t i;
  ASSERT_TRUE(r.u16le(0, &w));
  EXPECT_EQ(0x0201, w);
  ASSERT_TRUE(r.u16be(0, &w));
  EXPECT_EQ(0x0102, w);
  // Offset 5 with 4 bytes ends exactly at the array size of 9, the last load that fits.
  ASSERT_TRUE(r.u32le(5, &d));
  EXPECT_EQ(0x09080706u, d);
  ASSERT_TRUE(r.u32be(1, &d));
  EXPECT_EQ(0x02030405u, d);
  ASSERT_TRUE(r.u64be(1, &q));
  EXPECT_EQ(0x0203040506070809ull, q);
  ASSERT_TRUE(r.u64le(0, &q));
  EXPECT_EQ(0x0807060504030201ull, q);
  // Read little-endian, these bytes give 0xFFFFFFFE, and copying that bit pattern into an int32
  // yields -2.
  const uint8_t neg[] = {0xFE, 0xFF, 0xFF, 0xFF};
  ASSERT_TRUE(CByteReader(neg, 4).i32le(0, &i));
  EXPECT_EQ(-2, i);
}

TEST(ByteReader, EveryLoadPastTheEndFails) {
  const uint8_t b[] = {1, 2, 3, 4};
  CByteReader r(b, sizeof b);
  uint8_t c;
  uint32_t d = 77;
  uint8_t out[8];
  EXPECT_TRUE(r.u8(3, &c));
  EXPECT_FALSE(r.u8(4, &c));
  EXPECT_FALSE(r.u32le(1, &d));
  EXPECT_EQ(77u, d) << "a failed load leaves its output alone";
  // has() checks offset <= size before subtracting, so SIZE_MAX - 1 plus 4 never wraps round to a
  // small value.
  EXPECT_FALSE(r.u32be(SIZE_MAX - 1, &d)) << "offset + size must not wrap";
  EXPECT_FALSE(r.bytes(2, 3, out));
  // Zero bytes at offset equal to the size count as in range.
  EXPECT_TRUE(r.bytes(4, 0, out));
  EXPECT_EQ(nullptr, r.span(1, SIZE_MAX));
  EXPECT_EQ(0u, r.sub(3, 2).size());
  EXPECT_EQ(2u, r.sub(2, 2).size());
  EXPECT_EQ(0u, r.u32or0(2));
  EXPECT_EQ(0u, CByteReader(nullptr, 100).size()) << "no data, no bytes";
}

TEST(ByteCursor, ReadsInOrderAndTurnsBadPastTheEnd) {
  // A box header: a 16 big-endian size, a four-byte type, then one spare byte, too short for U16.
  const uint8_t b[] = {0, 0, 0, 16, 'm', 'o', 'o', 'v', 0xAB};
  CByteCursor c(b, sizeof b);
  EXPECT_EQ(16u, c.U32());
  const uint8_t* type = c.Bytes(4);
  ASSERT_NE(nullptr, type);
  EXPECT_EQ(0, memcmp(type, "moov", 4));
  EXPECT_EQ(1u, c.Left());
  EXPECT_EQ(0u, c.U16());
  EXPECT_TRUE(c.Bad());
  EXPECT_EQ(0u, c.Left());
  EXPECT_EQ(0u, c.U8()) << "a bad cursor stays bad";
}
