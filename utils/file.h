#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cx_utl {

// The four folders the program works with (data set, engine data, user
// configuration, saved games), the paths inside them, and the loaders of the
// data-set files. Everything is static.
class File {
  public:
    File() = delete;

    // Folders.
    static std::filesystem::path getExecutableDirectory();
    static bool getOrCreateUserConfFolder(const std::string &dir);
    static bool getCorvexConfFullPath(std::filesystem::path &out);
    static void getDefaultSaveFolder(std::string &out);
    static void upsertSaveDataFolder(const std::string &dir);
    static void setOriginalDataFolder(const std::string &dir);
    static const std::string &getOriginalDataFolder();
    static void setCorvexDataFolder(const std::string &dir);
    static const std::filesystem::path &getCorvexDataFolder();
    static std::string getOriginalDataFullPath(const std::string &name, bool upper);
    static std::string getCorvexDataFullPath(const std::string &name);
    static void addMissingSlash(std::string &text);

    // Saved-game slots.
    static void getFullPathForSaveSlot(int slot, std::string &out);
    static void getGameSavedNames(std::vector<std::string> &titles);
    static void addSaveFilenameAtIndex(const std::filesystem::path &entry,
                                       std::vector<std::string> &titles);

    // A file written beside its target and renamed over it survives a power
    // cut only when its data reach the disk before the rename (syncFile) and
    // the folder's new entry after it (syncFolder). False, with the system's
    // reason, when the system refused.
    static bool syncFile(const std::filesystem::path &file, std::string &why);
    static bool syncFolder(const std::filesystem::path &dir, std::string &why);

    // The regular files directly in a folder (a symbolic link counts as what it
    // points to), in listing order. A folder that cannot be read lists nothing;
    // an entry whose kind cannot be determined ends the listing.
    static std::vector<std::filesystem::path> listRegularFiles(const std::filesystem::path &dir);

    // "count:total size:newest modification time" of the files of a folder, or
    // empty when it holds no file.
    static std::string computeDataSignature(const std::filesystem::path &dir);

    // Data-set loaders. The buffer is one byte longer than `length` and ends
    // with 0; the caller frees it with delete[]. Null on failure.
    static uint8_t *loadFileFromDirToMem(const std::filesystem::path &dir, const std::string &name,
                                         size_t &length);
    static uint8_t *loadOriginalFileFromDir(const std::filesystem::path &dir,
                                            const std::string &name, size_t &length);
    static uint8_t *loadOriginalFile(const std::string &name, size_t &length);
    static uint8_t *loadOriginalFileToMem(const std::string &name, size_t &length);
    // A text-mode stream on a data-set file, or null; the caller closes it.
    static std::FILE *openOriginalFile(const std::string &name);

    static bool hasCaldrithData(const std::filesystem::path &dir);
    static bool verifyOriginalData(const std::filesystem::path &dir, std::string *error);
    static bool testOriginalData();

    // Largest unpacked size a packed data-set file may announce; the data set's
    // largest files are far below it, so anything bigger is a corrupt header.
    static constexpr size_t kMaxUnpackedSize = 64u * 1024u * 1024u;

    // The folders as a whole, so that a test can set them and put them back.
    struct Folders {
        std::filesystem::path dataPath;
        std::filesystem::path ourDataPath;
        std::filesystem::path savePath;
        std::filesystem::path userConfFolderPath;
        std::optional<std::filesystem::path> executableDirectory;
    };
    static Folders folders();
    static void setFolders(const Folders &folders);
    // Replaces the executable's folder for the engine data search; nullopt asks
    // the system again.
    static void overrideExecutableDirectory(std::optional<std::filesystem::path> dir);

  private:
    static std::filesystem::path dataPath_;
    static std::filesystem::path ourDataPath_;
    static std::filesystem::path savePath_;
    static std::filesystem::path userConfFolderPath_;
    static std::optional<std::filesystem::path> executableDirectory_;
};

} // namespace cx_utl
