#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace cx_utl {

// Bounded reader over bytes in memory. Reading past the end never touches
// memory outside the span: it returns zeros and leaves the reader failed, so a
// decoder can read a whole record and check ok() once.
class ByteReader {
  public:
    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}
    ByteReader(const uint8_t *data, size_t size) : data_(data, size) {}

    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    size_t size() const { return data_.size(); }
    size_t remaining() const { return pos_ <= data_.size() ? data_.size() - pos_ : 0; }
    bool has(size_t n) const { return n <= remaining(); }
    std::span<const uint8_t> data() const { return data_; }

    uint8_t u8() {
        if (!has(1)) {
            return fail8();
        }
        return data_[pos_++];
    }
    uint16_t u16le() { return static_cast<uint16_t>(ordered(2, false)); }
    uint16_t u16be() { return static_cast<uint16_t>(ordered(2, true)); }
    uint32_t u32le() { return static_cast<uint32_t>(ordered(4, false)); }
    uint32_t u32be() { return static_cast<uint32_t>(ordered(4, true)); }
    int8_t s8() { return static_cast<int8_t>(u8()); }
    int16_t s16le() { return static_cast<int16_t>(u16le()); }
    int32_t s32le() { return static_cast<int32_t>(u32le()); }

    // n bytes as a view into the data; empty (and failed) when fewer remain.
    std::span<const uint8_t> bytes(size_t n) {
        if (!has(n)) {
            ok_ = false;
            pos_ = data_.size();
            return {};
        }
        auto view = data_.subspan(pos_, n);
        pos_ += n;
        return view;
    }

    // A fixed-width text field, cut at its first zero byte.
    std::string str(size_t n) {
        auto view = bytes(n);
        std::string s(view.begin(), view.end());
        auto zero = s.find('\0');
        if (zero != std::string::npos) {
            s.resize(zero);
        }
        return s;
    }

    void skip(size_t n) { bytes(n); }

    // Moves to an absolute position; a position past the end fails.
    bool seek(size_t at) {
        if (at > data_.size()) {
            ok_ = false;
            pos_ = data_.size();
            return false;
        }
        pos_ = at;
        return true;
    }

    // A reader over [at, at + n) of the same data, failed when out of range.
    ByteReader sub(size_t at, size_t n) const {
        if (at > data_.size() || n > data_.size() - at) {
            ByteReader bad;
            bad.ok_ = false;
            return bad;
        }
        return ByteReader(data_.subspan(at, n));
    }

  private:
    uint8_t fail8() {
        ok_ = false;
        pos_ = data_.size();
        return 0;
    }

    uint32_t ordered(int width, bool bigEndian) {
        if (!has(static_cast<size_t>(width))) {
            fail8();
            return 0;
        }
        uint32_t value = 0;
        for (int i = 0; i < width; ++i) {
            int shift = bigEndian ? (width - 1 - i) * 8 : i * 8;
            value |= static_cast<uint32_t>(data_[pos_ + i]) << shift;
        }
        pos_ += width;
        return value;
    }

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

} // namespace cx_utl
