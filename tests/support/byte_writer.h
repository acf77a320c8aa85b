#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace cx_test {

// Builds binary fixtures field by field. Every data-set format writer of the
// test kit is made of these calls.
class ByteWriter {
  public:
    ByteWriter &u8(uint8_t v);
    ByteWriter &u16le(uint16_t v);
    ByteWriter &u16be(uint16_t v);
    ByteWriter &u32le(uint32_t v);
    ByteWriter &u32be(uint32_t v);
    ByteWriter &s16le(int16_t v) { return u16le(static_cast<uint16_t>(v)); }
    ByteWriter &s32le(int32_t v) { return u32le(static_cast<uint32_t>(v)); }
    // The bytes of s, then zeros up to width (or cut at width). Width 0 means s as it is.
    ByteWriter &str(std::string_view s, size_t width = 0);
    ByteWriter &bytes(std::span<const uint8_t> data);
    ByteWriter &fill(size_t count, uint8_t value = 0);
    // Zero bytes until the size is a multiple of alignment.
    ByteWriter &pad(size_t alignment);

    // Overwrite a field already written, for lengths known only at the end.
    void patch16le(size_t at, uint16_t v);
    void patch32le(size_t at, uint32_t v);
    void patch32be(size_t at, uint32_t v);

    size_t size() const { return data_.size(); }
    const std::vector<uint8_t> &data() const { return data_; }
    std::vector<uint8_t> take() { return std::move(data_); }

  private:
    std::vector<uint8_t> data_;
};

} // namespace cx_test
