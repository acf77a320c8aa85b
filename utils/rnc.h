#pragma once

#include <vector>

// RNC ProPack codec. Files of the data set and the mission files may be
// stored packed with method 1; the map and level writers pack with method 1
// or 2. Method 2 is written but never read: such a file is used as raw data.
namespace rnc {

enum RncRetCode : int {
    kNoError = 0,
    kNotRncFormat = -1,
    kHuffmanDecodeError = -2,
    kFileSizeMismatch = -3,
    kPackedCrcError = -4,
    kUnpackedCrcError = -5,
};

// Size of the file header; the packed data follows it.
constexpr unsigned long kHeaderSize = 18;

// True when the first four bytes are "RNC" and the method byte 1.
// Reads four bytes: prefer the overload with the size for untrusted data.
bool isRncCompressed(const unsigned char *data);
// The same, false when fewer than four bytes are given.
bool isRncCompressed(const unsigned char *data, unsigned long size);

// With the method-1 signature, stores the unpacked size of the header in
// `length` and returns 0; otherwise returns -1 and leaves `length` alone.
// Reads eight bytes: prefer the overload with the size for untrusted data.
int unpackedLength(const unsigned char *data, unsigned long &length);
// The same, -1 when `size` cannot hold the whole header.
int unpackedLength(const unsigned char *data, unsigned long size, unsigned long &length);

// Unpacks the method-1 file `packed` of `packedLength` bytes into `out`, which
// must have room for the unpacked size of the header. On success `length` is
// set to the unpacked size. On failure `length` keeps its value and `out`
// holds what was decoded before the fault; nothing outside the two buffers
// is read or written, whatever the bytes say.
RncRetCode unpack(const unsigned char *packed, unsigned long packedLength, unsigned char *out,
                  unsigned long &length);

// CRC-16/ARC of `length` bytes (0 for none).
unsigned int crc(const unsigned char *data, unsigned long length);

// Static text of a result code; positive codes are "No error".
const char *errorString(RncRetCode code);
const char *errorString(int code);

// Packs `length` bytes into a complete packed file in `out`: method 2 when
// `method` is 2, method 1 otherwise. -3 for a null input, fewer than 19 bytes
// or a failed allocation; `out` changes only on success.
RncRetCode pack(const unsigned char *data, unsigned long length, std::vector<unsigned char> &out,
                int method);

} // namespace rnc
