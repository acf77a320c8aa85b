/*
 * Appends fixture bytes to one growing vector. Each wider field is built from two narrower
 * appends, so the byte order comes from how the halves are split and in which order they go in.
 * The patch calls overwrite bytes already written, in place, and throw when the field would run
 * past the end.
 */
#include "support/byte_writer.h"

#include <stdexcept>

namespace cx_test {

ByteWriter &ByteWriter::u8(uint8_t v) {
    data_.push_back(v);
    return *this;
}

ByteWriter &ByteWriter::u16le(uint16_t v) {
    // Low byte first, so 0x1234 is written as 34 12.
    return u8(v & 0xFF).u8(v >> 8);
}
ByteWriter &ByteWriter::u16be(uint16_t v) {
    return u8(v >> 8).u8(v & 0xFF);
}
ByteWriter &ByteWriter::u32le(uint32_t v) {
    // Two little-endian halves, low half first, so 0x11223344 becomes 44 33 22 11.
    return u16le(v & 0xFFFF).u16le(v >> 16);
}
ByteWriter &ByteWriter::u32be(uint32_t v) {
    return u16be(v >> 16).u16be(v & 0xFFFF);
}

ByteWriter &ByteWriter::str(std::string_view s, size_t width) {
    if (width == 0) {
        width = s.size();
    }
    // Writes exactly width bytes: with "abcd", width 3 writes "abc", and width 5 writes "abcd" and
    // one zero.
    for (size_t i = 0; i < width; ++i) {
        u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    return *this;
}

ByteWriter &ByteWriter::bytes(std::span<const uint8_t> data) {
    data_.insert(data_.end(), data.begin(), data.end());
    return *this;
}

ByteWriter &ByteWriter::fill(size_t count, uint8_t value) {
    data_.insert(data_.end(), count, value);
    return *this;
}

ByteWriter &ByteWriter::pad(size_t alignment) {
    // Alignment 0 or 1 adds nothing; a size of 5 with alignment 4 gains three zeros.
    while (alignment > 1 && data_.size() % alignment != 0) {
        data_.push_back(0);
    }
    return *this;
}

void ByteWriter::patch16le(size_t at, uint16_t v) {
    // The whole field must already have been written; when this throws, nothing has been changed.
    if (at + 2 > data_.size()) {
        throw std::out_of_range("patch16le past the end");
    }
    data_[at] = v & 0xFF;
    data_[at + 1] = v >> 8;
}

void ByteWriter::patch32le(size_t at, uint32_t v) {
    // Low half at `at`, high half at `at + 2`, each bounds-checked by patch16le.
    patch16le(at, v & 0xFFFF);
    patch16le(at + 2, v >> 16);
}

void ByteWriter::patch32be(size_t at, uint32_t v) {
    if (at + 4 > data_.size()) {
        throw std::out_of_range("patch32be past the end");
    }
    for (int i = 0; i < 4; ++i) {
        // At i = 0 the shift is 24, so the most significant byte lands at `at`.
        data_[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
}

} // namespace cx_test
