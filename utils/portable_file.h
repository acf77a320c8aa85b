/*
 * PortableFile is a std::fstream with a byte-order flag. Open it with one of the open_to_ methods,
 * choose the order, then read or write fields in the order the format lays them out. bigEndian_
 * starts true and is consulted on every field, so changing it partway through a file changes how
 * the later fields are read or written.
 */
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace cx_utl {

// A binary file of fixed-width fields in a chosen byte order: big-endian by
// default, or the machine's own. Errors stay in the stream state.
class PortableFile : public std::fstream {
  public:
    PortableFile() = default;

    void open_to_read(const char *path);
    void open_to_write(const char *path);
    void open_to_overwrite(const char *path);

    bool big_endian() const { return bigEndian_; }
    void set_big_endian(bool value) { bigEndian_ = value; }
    // Selects least-significant-first order.
    void set_system_endian() { bigEndian_ = false; }

    // Stricter than fstream's own test: eofbit alone makes this false, so reaching end of file
    // during a read counts as a failure.
    explicit operator bool() const { return rdstate() == std::ios_base::goodbit; }
    bool operator!() const { return rdstate() != std::ios_base::goodbit; }

    void skip(long long n);
    void seek(long long n);
    void rewind(long long n);
    int64_t offset();

    void write64(unsigned long long value);
    void write32(unsigned int value);
    void write16(unsigned short value);
    void write8(unsigned char value);
    void write8b(bool value);
    void write_float(float value);
    void write_double(double value);
    void write_string(const std::string &s, size_t n);
    void write_zeros(size_t n);
    void write_variable_string(const std::string &s, bool terminate);

    uint64_t read64();
    uint32_t read32();
    int32_t reads32();
    uint16_t read16();
    uint8_t read8();
    bool read8b();
    float read_float();
    double read_double();
    std::string read_string(int n, bool strip);
    std::string read_string();

  private:
    void writeOrdered(uint64_t value, int width);
    uint64_t readOrdered(int width);
    void openWith(const char *path, std::ios_base::openmode mode);

    bool bigEndian_ = true;
};

} // namespace cx_utl
