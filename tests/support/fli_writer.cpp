/*
 * Builds FLIC-style film files in memory for tests. FliWriter gathers frames in body_: frame()
 * opens each one with a 16-byte header, and closeFrame() patches that header's size and chunk
 * count when the next frame starts or when finish() runs. Every sub-chunk writer (palette, byte
 * run, line delta, black, copy, raw) goes through rawChunkWithSize, which adds to the open frame's
 * chunk count. finish() appends the ring frame and puts the 12-byte file header in front. film(),
 * pattern() and rampPalette() turn pictures into whole films, and writeFilmFiles saves them under
 * a fixed list of names.
 */
#include "support/fli_writer.h"

#include <algorithm>
#include <fstream>
#include <string_view>

#include "support/asset_writers.h"

namespace cx_test {

namespace {

// A frame header is a 4-byte size, a 2-byte type, three 16-bit words, width and height:
// 4+2+2+2+2+2+2 = 16, which is what frame() and finish() write.
constexpr size_t kFrameHeaderSize = 16;
// A chunk header is a 4-byte size and a 2-byte type, and rawChunk adds it to the data length.
constexpr size_t kChunkHeaderSize = 6;

// One line of byte-run packets for `line`.
std::vector<uint8_t> byteRunLine(std::span<const uint8_t> line, int &packets) {
    // Each packet starts with a signed count byte. A positive n repeats the next byte n times, and
    // a negative -n copies n literal bytes. `packets` returns how many packets were written.
    std::vector<uint8_t> out;
    packets = 0;
    size_t x = 0;
    while (x < line.size()) {
        size_t run = 1;
        // A run stops at 127, so its count stays a positive signed byte.
        while (x + run < line.size() && run < 127 && line[x + run] == line[x]) {
            ++run;
        }
        // A run of two is not worth its own packet and goes into a literal instead. For example,
        // {5,5,5,5,1,2} gives 4,5 and then 0xFE,1,2: two packets.
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(run));
            out.push_back(line[x]);
            x += run;
        } else {
            size_t literal = 0;
            // The literal grows until a run of three or more starts or 128 bytes are taken, so its
            // negated count still fits a signed byte.
            while (x + literal < line.size() && literal < 128) {
                size_t ahead = 1;
                while (x + literal + ahead < line.size() && ahead < 3 &&
                       line[x + literal + ahead] == line[x + literal]) {
                    ++ahead;
                }
                if (ahead >= 3) {
                    break;
                }
                ++literal;
            }
            // The max ensures that every literal copies at least one byte, so x always advances.
            literal = std::max<size_t>(literal, 1);
            // This is -literal stored as a byte: 1 becomes 0xFF and 128 becomes 0x80.
            out.push_back(static_cast<uint8_t>(-static_cast<int>(literal)));
            out.insert(out.end(), line.begin() + long(x), line.begin() + long(x + literal));
            x += literal;
        }
        ++packets;
    }
    return out;
}

} // namespace

FliWriter::FliWriter(uint16_t width, uint16_t height) : width_(width), height_(height) {}

// Does nothing when no frame is open, so frame() and finish() can both call it freely. The 32-bit
// size at frameStart_ covers the frame from its header to the current end of the body. The 16-bit
// word at offset 6, just after the type, receives the chunk count.
void FliWriter::closeFrame() {
    if (!inFrame_) {
        return;
    }
    body_.patch32le(frameStart_, static_cast<uint32_t>(body_.size() - frameStart_));
    body_.patch16le(frameStart_ + 6, static_cast<uint16_t>(frameChunks_));
    inFrame_ = false;
}

// The size and chunk count are written as 0 here and patched by closeFrame(). Sub-chunks belong to
// whichever frame was opened last.
FliWriter &FliWriter::frame() {
    closeFrame();
    frameStart_ = body_.size();
    body_.u32le(0).u16le(kChunkFrame).u16le(0).u16le(0).u16le(0).u16le(width_).u16le(height_);
    frameChunks_ = 0;
    inFrame_ = true;
    ++framesWritten_;
    return *this;
}

// The size field is written exactly as given, so a test can make a chunk whose size disagrees with
// its data. The chunk still counts toward the open frame.
FliWriter &FliWriter::rawChunkWithSize(uint32_t size, uint16_t type,
                                       std::span<const uint8_t> data) {
    body_.u32le(size).u16le(type).bytes(data);
    ++frameChunks_;
    return *this;
}

FliWriter &FliWriter::rawChunk(uint16_t type, std::span<const uint8_t> data) {
    // The size covers the 6-byte header plus the data, so 10 data bytes give a size of 16.
    return rawChunkWithSize(static_cast<uint32_t>(kChunkHeaderSize + data.size()), type, data);
}

FliWriter &FliWriter::fullPalette(const FliPalette &palette) {
    ByteWriter data;
    // This is one packet: a packet count of 1, skip 0, and a colour count byte of 0, followed by
    // all 256 colours. The payload is 2+2+768 = 772 bytes.
    data.u16le(1).u8(0).u8(0);
    for (const auto &colour : palette) {
        data.u8(colour[0]).u8(colour[1]).u8(colour[2]);
    }
    return rawChunk(kChunkColor, data.data());
}

FliWriter &FliWriter::palettePackets(const std::vector<FliPalettePacket> &packets) {
    ByteWriter data;
    // The packet count is 16 bits, but each packet's colour count is a single byte, so 256 colours
    // are written as 0.
    data.u16le(static_cast<uint16_t>(packets.size()));
    for (const auto &packet : packets) {
        data.u8(packet.skip).u8(static_cast<uint8_t>(packet.colours.size()));
        for (const auto &colour : packet.colours) {
            data.u8(colour[0]).u8(colour[1]).u8(colour[2]);
        }
    }
    return rawChunk(kChunkColor, data.data());
}

// `picture` must hold width_ * height_ bytes, since each of the height_ lines is a width_-byte
// subspan. Each line's packet count is cut down to 8 bits.
FliWriter &FliWriter::byteRun(std::span<const uint8_t> picture, bool zeroCountLines) {
    ByteWriter data;
    for (size_t y = 0; y < height_; ++y) {
        int packets = 0;
        auto line = byteRunLine(picture.subspan(y * width_, width_), packets);
        if (zeroCountLines) {
            data.u8(0);
        }
        data.u8(static_cast<uint8_t>(packets)).bytes(line);
    }
    return rawChunk(kChunkByteRun, data.data());
}

// The chunk data holds a 16-bit count of changed lines, patched at the end. Each changed line then
// gets any pending skip words, an optional last-pixel word, a 16-bit packet count and its packets.
FliWriter &FliWriter::deltaFlc(std::span<const uint8_t> previous, std::span<const uint8_t> next) {
    ByteWriter data;
    data.u16le(0);
    uint16_t lines = 0;
    // Packets cover the even part of each line. For width 5, evenWidth is 4, and column 4 can only
    // change through the last-pixel word.
    size_t evenWidth = width_ & ~size_t(1);
    size_t skipped = 0;
    for (size_t y = 0; y < height_; ++y) {
        auto before = previous.subspan(y * width_, width_);
        auto after = next.subspan(y * width_, width_);
        // An identical line writes nothing and only adds to the pending skip.
        if (std::equal(before.begin(), before.end(), after.begin())) {
            ++skipped;
            continue;
        }
        // Pending skipped lines become negative words of at most 16384 each, so 20000 lines give
        // -16384 and then -3616. Skips after the last changed line are never written.
        while (skipped > 0) {
            size_t step = std::min<size_t>(skipped, 16384);
            data.u16le(static_cast<uint16_t>(-static_cast<int>(step)));
            skipped -= step;
        }
        if (evenWidth != width_ && before[width_ - 1] != after[width_ - 1]) {
            // The top bit marks a last-pixel word, and the pixel value sits in the low byte, e.g.
            // 0x8000 | 9 = 0x8009. The word is written only when that column changed.
            data.u16le(static_cast<uint16_t>(0x8000 | after[width_ - 1]));
        }
        // Packets over the pairs of pixels; the column skip is one byte, so a
        // gap of more than 255 columns is bridged by rewriting a pair.
        ByteWriter packets;
        uint16_t count = 0;
        size_t x = 0;
        size_t last = 0;
        while (x < evenWidth) {
            // Unchanged pairs are passed over only while the gap since the last packet is under
            // 254, so the one-byte skip never exceeds 254. At that limit, an unchanged pair is
            // rewritten as a packet.
            if (before[x] == after[x] && before[x + 1] == after[x + 1] && x - last < 254) {
                x += 2;
                continue;
            }
            uint8_t skip = static_cast<uint8_t>(x - last);
            size_t words = 1;
            // The packet grows over the following changed pairs, up to 127 words, so the count
            // stays a positive signed byte.
            while (x + 2 * words < evenWidth && words < 127 &&
                   (before[x + 2 * words] != after[x + 2 * words] ||
                    before[x + 2 * words + 1] != after[x + 2 * words + 1])) {
                ++words;
            }
            // Two or more identical pairs are written as a negative count and a single pair. For
            // example, three pairs of (4,7) become skip, 0xFD, 4, 7.
            bool same = words >= 2;
            for (size_t k = 1; k < words && same; ++k) {
                same = after[x + 2 * k] == after[x] && after[x + 2 * k + 1] == after[x + 1];
            }
            if (same) {
                packets.u8(skip).u8(static_cast<uint8_t>(-static_cast<int>(words)));
                packets.u8(after[x]).u8(after[x + 1]);
            } else {
                packets.u8(skip).u8(static_cast<uint8_t>(words));
                packets.bytes(after.subspan(x, 2 * words));
            }
            ++count;
            x += 2 * words;
            last = x;
        }
        data.u16le(count).bytes(packets.data());
        ++lines;
    }
    // The line count is known only now, so the placeholder at offset 0 is patched here.
    data.patch16le(0, lines);
    return rawChunk(kChunkDeltaFlc, data.data());
}

FliWriter &FliWriter::black() {
    return rawChunk(kChunkBlack, {});
}

FliWriter &FliWriter::copy(std::span<const uint8_t> picture) {
    return rawChunk(kChunkCopy, picture);
}

// headerFrames_ starts at -1, which makes finish() use framesWritten_. Any value set here replaces
// that count, even one that does not match the frames written.
FliWriter &FliWriter::headerFrames(uint16_t frames) {
    headerFrames_ = frames;
    return *this;
}

FliWriter &FliWriter::magic(uint16_t magic) {
    magic_ = magic;
    return *this;
}

// The ring frame is not counted in the frame total, because framesWritten_ counts only frame()
// calls. The size field adds the 12-byte header to the body, so a 1000-byte body gives 1012.
std::vector<uint8_t> FliWriter::finish() {
    closeFrame();
    // The ring frame: a frame chunk that closes the last frame, never decoded.
    body_.u32le(kFrameHeaderSize)
        .u16le(kChunkFrame)
        .u16le(0)
        .u16le(0)
        .u16le(0)
        .u16le(width_)
        .u16le(height_);
    ByteWriter file;
    uint16_t frames = headerFrames_ >= 0 ? uint16_t(headerFrames_) : uint16_t(framesWritten_);
    file.u32le(static_cast<uint32_t>(12 + body_.size()))
        .u16le(magic_)
        .u16le(frames)
        .u16le(width_)
        .u16le(height_)
        .bytes(body_.data());
    return file.take();
}

// Each picture must be width * height bytes. An empty list gives just the header and the ring
// frame, with a frame count of 0.
std::vector<uint8_t> FliWriter::film(uint16_t width, uint16_t height,
                                     const std::vector<std::vector<uint8_t>> &pictures,
                                     const FliPalette &palette) {
    FliWriter writer(width, height);
    for (size_t i = 0; i < pictures.size(); ++i) {
        writer.frame();
        if (i == 0) {
            writer.fullPalette(palette).byteRun(pictures[0]);
        } else {
            writer.deltaFlc(pictures[i - 1], pictures[i]);
        }
    }
    return writer.finish();
}

// Each band of four rows shares one value: rows 0-3 get 1 and rows 4-7 get 4. A diagonal stripe,
// shifted by 5 per seed, takes values 200-249, so consecutive seeds differ only along the stripes.
std::vector<uint8_t> FliWriter::pattern(uint16_t width, uint16_t height, int seed) {
    std::vector<uint8_t> picture(size_t(width) * height);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            // Flat bands (runs) with a moving diagonal (changes for the deltas).
            uint8_t value = static_cast<uint8_t>((y / 4) * 3 + 1);
            if ((x + y + size_t(seed) * 5) % 23 < 3) {
                value = static_cast<uint8_t>(200 + (x * 7 + size_t(seed)) % 50);
            }
            picture[y * width + x] = value;
        }
    }
    return picture;
}

// Red is the index mod 64, green is a quarter of the index mod 64, and blue counts down, so every
// component stays within 0-63. For example, i = 5 gives (5, 1, 58).
FliPalette FliWriter::rampPalette() {
    FliPalette palette{};
    for (size_t i = 0; i < palette.size(); ++i) {
        palette[i] = {static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i / 4) % 64),
                      static_cast<uint8_t>((63 - i) % 64)};
    }
    return palette;
}

namespace {

// A full-screen film (320 x 200, shown doubled): bands of colour, `label` in
// big letters, and a square that moves every frame so that each frame differs.
std::vector<uint8_t> screenFilm(const std::string &label, int frames) {
    constexpr uint16_t kWidth = 320;
    constexpr uint16_t kHeight = 200;
    constexpr int kScale = 6;
    constexpr uint8_t kInk = 63;
    std::vector<uint8_t> picture(size_t(kWidth) * kHeight);
    for (size_t y = 0; y < kHeight; ++y) {
        std::fill_n(picture.begin() + long(y * kWidth), kWidth, uint8_t(130 + y / 25 * 4));
    }
    // Letters are placed 6 columns apart, less the trailing gap, and scaled by 6. For example,
    // "INTRO" spans (30-1)*6 = 174 pixels, so left = (320-174)/2 = 73.
    const int left = (kWidth - (static_cast<int>(label.size()) * 6 - 1) * kScale) / 2;
    for (size_t i = 0; i < label.size(); ++i) {
        const std::vector<std::string> rows = letterShape(static_cast<unsigned char>(label[i]));
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < rows[r].size(); ++c) {
                if (rows[r][c] != '#') {
                    continue;
                }
                // Each '#' becomes a 6x6 block of ink, with the text starting at row 60.
                for (int k = 0; k < kScale * kScale; ++k) {
                    const size_t x = size_t(left) + (i * 6 + c) * kScale + size_t(k % kScale);
                    const size_t y = 60 + r * kScale + size_t(k / kScale);
                    picture[y * kWidth + x] = kInk;
                }
            }
        }
    }
    std::vector<std::vector<uint8_t>> pictures;
    for (int f = 0; f < frames; ++f) {
        std::vector<uint8_t> frame = picture;
        // Frame f gets a 16x16 ink square at column 40 + 24f in rows 160-175, so consecutive
        // frames differ only in those lines.
        for (size_t y = 160; y < 176; ++y) {
            std::fill_n(frame.begin() + long(y * kWidth + 40 + size_t(f) * 24), 16, kInk);
        }
        pictures.push_back(std::move(frame));
    }
    return FliWriter::film(kWidth, kHeight, pictures, FliWriter::rampPalette());
}

} // namespace

// Every name gets the same 32x20, three-frame film, except intro.dat and mtitle.dat, which get
// full-screen 320x200 films. The folder is created first if needed.
void writeFilmFiles(const std::filesystem::path &folder) {
    static const char *const kFilms[] = {
        "intro.dat",    "mtitle.dat",   "mscrenup.dat", "mgamewin.dat", "mendlose.dat",
        "moption.dat",  "moptout.dat",  "mbrief.dat",   "mbrieout.dat", "mconfup.dat",
        "mconfout.dat", "mdebrief.dat", "mdeout.dat",   "mresrch.dat",  "mresout.dat",
        "mselect.dat",  "mselout.dat",  "mlosa.dat",    "mlosaout.dat", "mmap.dat",
        "mmapout.dat",
    };
    constexpr uint16_t kWidth = 32;
    constexpr uint16_t kHeight = 20;
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < 3; ++i) {
        pictures.push_back(FliWriter::pattern(kWidth, kHeight, i));
    }
    const auto film = FliWriter::film(kWidth, kHeight, pictures, FliWriter::rampPalette());
    std::filesystem::create_directories(folder);
    // The intro and the title fill the screen, as the program shows them
    // longest; the transitions stay small.
    static const auto intro = screenFilm("INTRO", 3);
    static const auto title = screenFilm("TITLE", 3);
    for (const char *name : kFilms) {
        const std::string_view n = name;
        const auto &bytes = n == "intro.dat" ? intro : n == "mtitle.dat" ? title : film;
        // std::ofstream truncates any existing file with this name.
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
}

} // namespace cx_test
