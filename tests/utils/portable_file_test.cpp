/*
 * Checks PortableFile, which writes and reads fixed-width numbers, floats and strings in a chosen
 * byte order, big-endian unless changed. The fixture either writes through a fresh PortableFile
 * into out.bin and reads the bytes back, or stores given bytes in in.bin and opens its single
 * reader over them. Tests that reuse that reader close it first. Beyond round trips, the tests pin
 * the exact bytes of each width, and how short reads, end of file, string padding and seeks set
 * the stream's failed state.
 */
#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "utils/portable_file.h"

namespace {

using cx_utl::PortableFile;
using Bytes = std::vector<uint8_t>;

class PortableFileTest : public testing::Test {
  protected:
    // The file is read only after close, so all of fn's writes are in it.
    template <typename Fn> Bytes written(Fn fn) {
        PortableFile f;
        f.open_to_write(path_.c_str());
        fn(f);
        f.close();
        return cx_test::readFile(path_);
    }

    // reader_ outlives the call, so the returned reference stays valid. It must be closed before
    // the next readerOver opens it again.
    PortableFile &readerOver(const Bytes &bytes) {
        dir_.write("in.bin", bytes);
        reader_.open_to_read((dir_ / "in.bin").c_str());
        return reader_;
    }

    cx_test::TempDir dir_;
    // Declared after dir_, so the temporary folder exists when this path is built from it.
    std::filesystem::path path_ = dir_ / "out.bin";
    PortableFile reader_;
};

TEST_F(PortableFileTest, ByteOrderFollowsFlag) {
    // In the default order, 258 (0x0102) comes out high byte first. In machine order, the expected
    // {2, 1} presumes a little-endian host.
    EXPECT_EQ(written([](PortableFile &f) { f.write16(258); }), (Bytes{1, 2}));
    EXPECT_EQ(written([](PortableFile &f) {
                  f.set_system_endian();
                  f.write16(258);
              }),
              (Bytes{2, 1}));
    EXPECT_EQ(written([](PortableFile &f) { f.write32(0x01020304); }), (Bytes{1, 2, 3, 4}));
}

// Saved games of both layouts depend on every width keeping its byte order;
// the bytes are given big-endian and reversed for the machine's order.
struct PinnedField {
    const char *label;
    // These are plain function pointers, so only captureless lambdas fit here.
    void (*write)(PortableFile &);
    void (*readBack)(PortableFile &);
    Bytes bigEndian;
};

const PinnedField kPinnedFields[] = {
    {"64-bit",
     [](PortableFile &f) { f.write64(0x0102030405060708ULL); },
     [](PortableFile &f) { EXPECT_EQ(f.read64(), 0x0102030405060708ULL); },
     {1, 2, 3, 4, 5, 6, 7, 8}},
    {"32-bit",
     [](PortableFile &f) { f.write32(0xDEADBEEF); },
     [](PortableFile &f) { EXPECT_EQ(f.read32(), 0xDEADBEEFu); },
     {0xDE, 0xAD, 0xBE, 0xEF}},
    {"signed 32-bit",
     [](PortableFile &f) { f.write32(static_cast<unsigned>(-2)); },
     [](PortableFile &f) { EXPECT_EQ(f.reads32(), -2); },
     {0xFF, 0xFF, 0xFF, 0xFE}},
    {"float",
     [](PortableFile &f) { f.write_float(std::bit_cast<float>(0x40490FDBu)); },
     [](PortableFile &f) { EXPECT_EQ(std::bit_cast<uint32_t>(f.read_float()), 0x40490FDBu); },
     {0x40, 0x49, 0x0F, 0xDB}},
    {"double",
     [](PortableFile &f) { f.write_double(std::bit_cast<double>(0x400921FB54442D18ULL)); },
     [](PortableFile &f) {
         EXPECT_EQ(std::bit_cast<uint64_t>(f.read_double()), 0x400921FB54442D18ULL);
     },
     {0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}},
};

TEST_F(PortableFileTest, WideFieldsArePinnedToTheirBytesInBothOrders) {
    for (const PinnedField &field : kPinnedFields) {
        for (bool big : {true, false}) {
            SCOPED_TRACE(std::string(field.label) + (big ? " big-endian" : " machine order"));
            Bytes expected = field.bigEndian;
            if (!big) {
                std::reverse(expected.begin(), expected.end());
            }
            EXPECT_EQ(written([&](PortableFile &f) {
                          f.set_big_endian(big);
                          field.write(f);
                      }),
                      expected);
            PortableFile &r = readerOver(expected);
            r.set_big_endian(big);
            field.readBack(r);
            // Reading exactly the bytes there, and no further, leaves the stream good.
            EXPECT_TRUE(static_cast<bool>(r));
            reader_.close();
        }
    }
}

TEST_F(PortableFileTest, FixedStringsArePaddedOrCut) {
    // Fixed strings are padded with zeros to the width or cut to it. A variable string gets a zero
    // terminator only when asked.
    EXPECT_EQ(written([](PortableFile &f) { f.write_string("abc", 5); }),
              (Bytes{0x61, 0x62, 0x63, 0, 0}));
    EXPECT_EQ(written([](PortableFile &f) { f.write_string("abc", 2); }), (Bytes{0x61, 0x62}));
    EXPECT_EQ(written([](PortableFile &f) {
                  f.write_variable_string("ab", true);
                  f.write_variable_string("c", false);
              }),
              (Bytes{0x61, 0x62, 0, 0x63}));
}

TEST_F(PortableFileTest, EveryFieldRoundTripsInBothOrders) {
    for (bool big : {true, false}) {
        written([&](PortableFile &f) {
            f.set_big_endian(big);
            f.write64(0x0102030405060708ULL);
            f.write32(0xDEADBEEF);
            f.write32(static_cast<unsigned>(-5));
            f.write16(0xABCD);
            f.write8(0x7F);
            f.write8b(true);
            f.write_float(1.5f);
            f.write_double(-2.25);
            f.write_string("name", 8);
            f.write_zeros(3);
        });
        // The written file is copied into in.bin, so the reader runs over the same bytes.
        PortableFile &r = readerOver(cx_test::readFile(path_));
        r.set_big_endian(big);
        EXPECT_EQ(r.read64(), 0x0102030405060708ULL);
        EXPECT_EQ(r.read32(), 0xDEADBEEFu);
        EXPECT_EQ(r.reads32(), -5);
        EXPECT_EQ(r.read16(), 0xABCD);
        EXPECT_EQ(r.read8(), 0x7F);
        EXPECT_TRUE(r.read8b());
        EXPECT_EQ(r.read_float(), 1.5f);
        EXPECT_EQ(r.read_double(), -2.25);
        EXPECT_EQ(r.read_string(8, true), "name");
        // The offset is 40, the sum of every field read. The three trailing zeros were never read,
        // so the offset stops before them.
        EXPECT_EQ(r.offset(), 8 + 4 + 4 + 2 + 1 + 1 + 4 + 8 + 8);
        EXPECT_TRUE(static_cast<bool>(r));
        reader_.close();
    }
}

TEST_F(PortableFileTest, ReadStringStripsOnlyTrailingZeros) {
    PortableFile &r = readerOver(Bytes{0x61, 0x62, 0, 0x63, 0, 0, 0, 0, 0, 0});
    // Only the zero closing the first field is dropped and the inner zero stays. The second,
    // all-zero field comes back as five zero bytes rather than empty.
    EXPECT_EQ(r.read_string(5, true), std::string("ab\0c", 4));
    EXPECT_EQ(r.read_string(5, true), std::string(5, '\0'));
    EXPECT_TRUE(static_cast<bool>(r));
}

TEST_F(PortableFileTest, ShortReadsGiveWhatIsThereAndFail) {
    Bytes ten = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0};
    PortableFile &r = readerOver(ten);
    // Asking for 31 bytes with 10 there gives the 8 non-zero ones, drops the trailing zeros and
    // fails the stream.
    EXPECT_EQ(r.read_string(31, true), std::string("\1\2\3\4\5\6\7\10"));
    EXPECT_FALSE(static_cast<bool>(r));
    EXPECT_TRUE(!r);
    reader_.close();

    PortableFile &r2 = readerOver(Bytes{0x12, 0x34});
    // The two missing bytes read as zero, and in the default order the present ones form the high
    // half.
    EXPECT_EQ(r2.read32(), 0x12340000u);
    EXPECT_FALSE(static_cast<bool>(r2));
    EXPECT_EQ(r2.read8(), 0); // a failed stream reads zeros
    // After failure the offset reports -1.
    EXPECT_EQ(r2.offset(), -1);
}

TEST_F(PortableFileTest, EndIsFailureOnlyAfterReadingPastIt) {
    PortableFile &r = readerOver(Bytes{9});
    EXPECT_EQ(r.read8(), 9);
    EXPECT_TRUE(static_cast<bool>(r));
    // Only this read, past the end, fails the stream.
    r.read8();
    EXPECT_FALSE(static_cast<bool>(r));
}

TEST_F(PortableFileTest, TerminatedStringLeavesZeroUnread) {
    Bytes bytes(300, 'x');
    bytes.push_back(0);
    bytes.push_back('y');
    PortableFile &r = readerOver(bytes);
    // Without a width, reading runs up to the zero, past 300 bytes here, and stops before it.
    EXPECT_EQ(r.read_string(), std::string(300, 'x'));
    EXPECT_EQ(r.read8(), 0);
    EXPECT_EQ(r.read8(), 'y');
}

TEST_F(PortableFileTest, PositionOperations) {
    PortableFile &r = readerOver(Bytes{0, 1, 2, 3, 4, 5});
    r.skip(2);
    EXPECT_EQ(r.read8(), 2);
    // skip and rewind move relative to the current place: after reading byte 2 and going back two,
    // byte 1 comes next. seek is absolute.
    r.rewind(2);
    EXPECT_EQ(r.read8(), 1);
    r.seek(5);
    EXPECT_EQ(r.read8(), 5);
    // A negative target fails the stream.
    r.seek(-10);
    EXPECT_FALSE(static_cast<bool>(r));
}

TEST_F(PortableFileTest, OpeningMissingFileFails) {
    PortableFile f;
    f.open_to_read((dir_ / "absent.bin").c_str());
    EXPECT_FALSE(static_cast<bool>(f));
    // A file that never opened reads as zero.
    EXPECT_EQ(f.read32(), 0u);
}

} // namespace
