/*
 * Implements PortableFile's opening, positioning and field input and output. Every integer, float
 * and double goes through writeOrdered or readOrdered. These lay bytes out most significant first
 * when bigEndian_ is set, and least significant first otherwise. Strings are written either as
 * fixed-width zero-padded fields or as raw text with an optional NUL.
 */
#include "utils/portable_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace cx_utl {

// Closing first lets one object be reopened. clear() drops flags such as eofbit left by earlier
// use, and failbit is set on failure so that the bool test reports it.
void PortableFile::openWith(const char *path, std::ios_base::openmode mode) {
    if (is_open()) {
        close();
    }
    open(path, mode);
    if (is_open()) {
        clear();
    } else {
        setstate(std::ios_base::failbit);
    }
}

void PortableFile::open_to_read(const char *path) {
    openWith(path, std::ios_base::in | std::ios_base::binary);
}

void PortableFile::open_to_write(const char *path) {
    openWith(path, std::ios_base::out | std::ios_base::binary);
}

void PortableFile::open_to_overwrite(const char *path) {
    openWith(path, std::ios_base::out | std::ios_base::binary | std::ios_base::trunc);
}

// A file stream has a single file position, so moving the read position also moves where the next
// write goes.
void PortableFile::skip(long long n) {
    seekg(n, std::ios_base::cur);
}

void PortableFile::seek(long long n) {
    seekg(n, std::ios_base::beg);
}

// n counts backwards from the current position.
void PortableFile::rewind(long long n) {
    seekg(-n, std::ios_base::cur);
}

int64_t PortableFile::offset() {
    // A failed stream reports -1 without being queried.
    if (fail()) {
        return -1;
    }
    return static_cast<int64_t>(tellg());
}

// width runs from 1 to 8, and bits above the width are dropped. For example, 0x1234 at width 2
// gives bytes 12 34 in big-endian order and 34 12 otherwise.
void PortableFile::writeOrdered(uint64_t value, int width) {
    char bytes[8];
    for (int i = 0; i < width; ++i) {
        int shift = bigEndian_ ? (width - 1 - i) * 8 : i * 8;
        bytes[i] = static_cast<char>((value >> shift) & 0xFF);
    }
    write(bytes, width);
}

uint64_t PortableFile::readOrdered(int width) {
    // The zeroed array makes any byte a short read did not fill count as zero; the stream state
    // still reports the short read.
    unsigned char bytes[8] = {};
    read(reinterpret_cast<char *>(bytes), width);
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
        int shift = bigEndian_ ? (width - 1 - i) * 8 : i * 8;
        value |= static_cast<uint64_t>(bytes[i]) << shift;
    }
    return value;
}

void PortableFile::write64(unsigned long long value) {
    writeOrdered(value, 8);
}
void PortableFile::write32(unsigned int value) {
    writeOrdered(value, 4);
}
void PortableFile::write16(unsigned short value) {
    writeOrdered(value, 2);
}
void PortableFile::write8(unsigned char value) {
    writeOrdered(value, 1);
}
void PortableFile::write8b(bool value) {
    writeOrdered(value ? 1 : 0, 1);
}
void PortableFile::write_float(float value) {
    // The IEEE bit pattern is stored as a 32-bit integer in the chosen byte order.
    writeOrdered(std::bit_cast<uint32_t>(value), 4);
}
void PortableFile::write_double(double value) {
    writeOrdered(std::bit_cast<uint64_t>(value), 8);
}

void PortableFile::write_string(const std::string &s, size_t n) {
    // Always writes exactly n bytes. "abc" with n of 5 gives a b c 0 0, and a 7-character string
    // with n of 5 is cut to 5 bytes with no terminator.
    size_t count = std::min(s.size(), n);
    write(s.data(), static_cast<std::streamsize>(count));
    write_zeros(n - count);
}

void PortableFile::write_zeros(size_t n) {
    static const char zeros[256] = {};
    // Zeros go out in 256-byte pieces, and the loop stops once the stream is no longer good.
    while (n > 0 && good()) {
        size_t piece = std::min(n, sizeof(zeros));
        write(zeros, static_cast<std::streamsize>(piece));
        n -= piece;
    }
}

void PortableFile::write_variable_string(const std::string &s, bool terminate) {
    write(s.data(), static_cast<std::streamsize>(s.size()));
    if (terminate) {
        put('\0');
    }
}

uint64_t PortableFile::read64() {
    return readOrdered(8);
}
uint32_t PortableFile::read32() {
    return static_cast<uint32_t>(readOrdered(4));
}
// The cast through uint32_t keeps the bit pattern, so FF FF FF FE reads as -2.
int32_t PortableFile::reads32() {
    return static_cast<int32_t>(static_cast<uint32_t>(readOrdered(4)));
}
uint16_t PortableFile::read16() {
    return static_cast<uint16_t>(readOrdered(2));
}
uint8_t PortableFile::read8() {
    return static_cast<uint8_t>(readOrdered(1));
}
bool PortableFile::read8b() {
    return readOrdered(1) != 0;
}
float PortableFile::read_float() {
    return std::bit_cast<float>(static_cast<uint32_t>(readOrdered(4)));
}
double PortableFile::read_double() {
    return std::bit_cast<double>(readOrdered(8));
}

std::string PortableFile::read_string(int n, bool strip) {
    std::string result;
    char buffer[256];
    // A negative n reads nothing.
    int remaining = std::max(n, 0);
    while (remaining > 0 && !fail() && !bad()) {
        int piece = std::min(remaining, static_cast<int>(sizeof(buffer)));
        read(buffer, piece);
        // A short read appends only the gcount bytes actually read, and the failbit it sets ends
        // the loop.
        std::streamsize got = gcount();
        result.append(buffer, static_cast<size_t>(got));
        remaining -= piece;
    }
    if (strip) {
        // Only trailing NULs are removed. A field that is all NULs has no other character, so it
        // is kept whole.
        size_t last = result.find_last_not_of('\0');
        if (last != std::string::npos) {
            result.erase(last + 1);
        }
    }
    return result;
}

std::string PortableFile::read_string() {
    std::string result;
    char buffer[256];
    while (good()) {
        get(buffer, sizeof(buffer), '\0');
        std::streamsize got = gcount();
        if (got <= 0) {
            // get() sets failbit when it extracts nothing; a terminator is not an error here.
            if (!eof()) {
                clear(rdstate() & ~std::ios_base::failbit);
            }
            break;
        }
        result.append(buffer, static_cast<size_t>(got));
    }
    return result;
}

} // namespace cx_utl
