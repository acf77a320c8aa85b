/*
 * Checks that ByteReader reads single bytes, little- and big-endian 16- and 32-bit fields and
 * fixed-width strings as ByteWriter wrote them. It also checks that reading past the end, seeking
 * out of range and taking sub-readers that do not fit return zeros or empty data and clear ok().
 */
#include <gtest/gtest.h>

#include "support/byte_writer.h"
#include "utils/byte_reader.h"

namespace {

TEST(ByteReaderTest, ReadsFieldsInBothOrders) {
    cx_test::ByteWriter w;
    w.u8(7).u16le(0x1234).u16be(0x1234).u32le(0xA1B2C3D4).u32be(0xA1B2C3D4).str("ab", 4);
    cx_utl::ByteReader r(w.data());
    EXPECT_EQ(r.u8(), 7);
    EXPECT_EQ(r.u16le(), 0x1234);
    EXPECT_EQ(r.u16be(), 0x1234);
    EXPECT_EQ(r.u32le(), 0xA1B2C3D4u);
    EXPECT_EQ(r.u32be(), 0xA1B2C3D4u);
    // str(4) consumes four bytes, and the zero padding written by str("ab", 4) does not appear in
    // the result.
    EXPECT_EQ(r.str(4), "ab");
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteReaderTest, ReadingPastTheEndFailsWithZeros) {
    const uint8_t three[] = {1, 2, 3};
    cx_utl::ByteReader r(three);
    // The first two bytes read little endian as 0x0201. The four-byte read then has only one byte
    // left, so it fails and returns 0.
    EXPECT_EQ(r.u16le(), 0x0201);
    EXPECT_EQ(r.u32le(), 0u);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0);

    cx_utl::ByteReader r2(three);
    EXPECT_TRUE(r2.bytes(4).empty());
    EXPECT_FALSE(r2.ok());

    cx_utl::ByteReader r3(three);
    EXPECT_FALSE(r3.seek(4));
    EXPECT_FALSE(r3.sub(2, 2).ok());
    EXPECT_TRUE(r3.sub(1, 2).ok());
    // A start offset of SIZE_MAX must fail rather than wrap around when the length is added.
    EXPECT_FALSE(r3.sub(SIZE_MAX, 2).ok());
}

} // namespace
