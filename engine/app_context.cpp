/*
 * Reads the settings file into AppContext, writes it back when it is new or lacks the click-time
 * key, then loads the language file picked by the stored language. Values are checked as they are
 * read: volumes are clamped to 0..128, and a map zoom outside its range is replaced by the
 * default. Each update operation first sets its member, then rewriteConf reloads the file from
 * disk, sets that operation's keys and saves it, so keys it does not touch are kept as found.
 */
#include "engine/app_context.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "engine/system.h"
#include "utils/config_file.h"
#include "utils/corvex_config.h"
#include "utils/file.h"
#include "utils/log.h"

namespace cx_eng {

namespace {

// What a missing language key shows.
constexpr char kMissingText = '?';

// Window size written to a new settings file when none is held.
constexpr int kDefaultConfWindowWidth = 640;
constexpr int kDefaultConfWindowHeight = 400;

// The language number actually loaded, with its file's path under the engine data folder.
struct LanguageFile {
    int language;
    const char *name;
};

// Any number other than 1, 2 or 3 loads English.
LanguageFile languageFileFor(int language) {
    switch (language) {
    case AppContext::kLangFrench:
        return {AppContext::kLangFrench, "lang/french.lng"};
    case AppContext::kLangItalian:
        return {AppContext::kLangItalian, "lang/italian.lng"};
    case AppContext::kLangGerman:
        return {AppContext::kLangGerman, "lang/german.lng"};
    default:
        return {AppContext::kLangEnglish, "lang/english.lng"};
    }
}

// For example 200 becomes 128 and -5 becomes 0.
int clampVolume(int volume) {
    return std::clamp(volume, 0, AppContext::kMaxVolume);
}

bool isValidMapZoom(double zoom) {
    return std::isfinite(zoom) && zoom >= kMinMapZoom && zoom <= kMaxMapZoom;
}

} // namespace

AppContext::AppContext() = default;

AppContext::~AppContext() = default;

void AppContext::readConfiguration(const std::string &folder) {
    // The engine data folder is set before the file is read, since readLanguage resolves the
    // language file through it.
    cx_utl::File::setCorvexDataFolder("");
    readOrCreateCorvexConf(folder);
}

void AppContext::readOrCreateCorvexConf(const std::string &folder) {
    using cx_utl::File;

    if (!File::getOrCreateUserConfFolder(folder)) {
        throw InitializationFailedException(
            fmt::format("Failed to read configuration in folder: {}", folder));
    }

    std::filesystem::path path;
    // Without an existing file, conf stays empty, every getter below returns its default, and the
    // whole file is written.
    const bool exists = File::getCorvexConfFullPath(path);

    cx_utl::CorvexConfig conf;
    bool needsRewrite = true;
    if (exists) {
        Log::info(Log::k_FLG_IO, "AppContext", "readOrCreateCorvexConf",
                  fmt::format("Reading configuration from existing file: {}", path.string()));
        if (!conf.load(path)) {
            throw InitializationFailedException("Failed to read corvex.conf");
        }
        // A rewrite is skipped only when the file has a Game section with both play_intro and
        // time_for_click; a file without play_intro is rewritten with the defaults filled in.
        if (conf.hasSection(kSectionGame) && conf.hasKey(kSectionGame, kKeyPlayIntro)) {
            // Files written before the click time existed are completed.
            needsRewrite = !conf.hasKey(kSectionGame, kKeyTimeForClick);
        }
    }

    playIntro_ = conf.getBool(kSectionGame, kKeyPlayIntro, true);
    testData_ = conf.getBool(kSectionGame, kKeyTestData, true);
    soundVolume_ = clampVolume(conf.getInt(kSectionGame, kKeySoundVolume, kDefaultVolume));
    musicVolume_ = clampVolume(conf.getInt(kSectionGame, kKeyMusicVolume, kDefaultVolume));
    soundMuted_ = conf.getBool(kSectionGame, kKeySoundMuted, false);
    musicMuted_ = conf.getBool(kSectionGame, kKeyMusicMuted, false);
    // Kept as stored and unchecked: it is written back unchanged, and readLanguage decides what it
    // means.
    const int language = conf.getInt(kSectionGame, kKeyLanguage, 0);
    timeForClick_ = conf.getUInt(kSectionGame, kKeyTimeForClick, kDefaultClickTime);
    menuAnimationSpeed_ =
        conf.getDouble(kSectionGame, kKeyMenuAnimationSpeed, kDefaultMenuAnimationSpeed);
    // 0 means unset, and BaseApp::applyWindowSize then does not use the stored size.
    windowWidth_ = conf.getInt(kSectionGame, kKeyWindowWidth, 0);
    windowHeight_ = conf.getInt(kSectionGame, kKeyWindowHeight, 0);
    mapZoom_ = conf.getDouble(kSectionGame, kKeyMapZoom, kDefaultMapZoom);
    if (!isValidMapZoom(mapZoom_)) {
        // Replaced, not clamped: a wild value is a broken file, not a wish.
        mapZoom_ = kDefaultMapZoom;
    }
    // An empty or missing save folder falls back to the default one, which is both applied and
    // written back in a rewrite.
    std::string saveDir = conf.getString(kSectionGame, kKeySaveDataDir, "");
    if (saveDir.empty()) {
        File::getDefaultSaveFolder(saveDir);
    }
    File::upsertSaveDataFolder(saveDir);
    const std::string dataDir = conf.getString(kSectionPaths, kKeyDataDir, "");
    if (!dataDir.empty()) {
        File::setOriginalDataFolder(dataDir);
    }
    dataSignature_ = conf.getString(kSectionPaths, kKeyDataSignature, "");

    if (needsRewrite) {
        Log::info(Log::k_FLG_IO, "AppContext", "readOrCreateCorvexConf",
                  fmt::format("Initializing configuration file in {}\n", path.string()));
        // Path keys are added only when absent, so a rewrite never replaces a stored folder or
        // signature; the Game keys are all written with the values read above.
        if (!conf.hasKey(kSectionPaths, kKeyDataDir)) {
            conf.setString(kSectionPaths, kKeyDataDir, dataDir);
        }
        if (!dataSignature_.empty() && !conf.hasKey(kSectionPaths, kKeyDataSignature)) {
            conf.setString(kSectionPaths, kKeyDataSignature, dataSignature_);
        }
        conf.setBool(kSectionGame, kKeyPlayIntro, playIntro_);
        conf.setBool(kSectionGame, kKeyTestData, testData_);
        conf.setInt(kSectionGame, kKeyLanguage, language);
        conf.setString(kSectionGame, kKeySaveDataDir, saveDir);
        conf.setInt(kSectionGame, kKeySoundVolume, soundVolume_);
        conf.setInt(kSectionGame, kKeyMusicVolume, musicVolume_);
        conf.setBool(kSectionGame, kKeySoundMuted, soundMuted_);
        conf.setBool(kSectionGame, kKeyMusicMuted, musicMuted_);
        conf.setUInt(kSectionGame, kKeyTimeForClick, timeForClick_);
        conf.setDouble(kSectionGame, kKeyMenuAnimationSpeed, menuAnimationSpeed_);
        // A size of 0 is written as 640 x 400, but the members stay 0 for this run.
        conf.setInt(kSectionGame, kKeyWindowWidth,
                    windowWidth_ < 1 ? kDefaultConfWindowWidth : windowWidth_);
        conf.setInt(kSectionGame, kKeyWindowHeight,
                    windowHeight_ < 1 ? kDefaultConfWindowHeight : windowHeight_);
        conf.setDouble(kSectionGame, kKeyMapZoom, mapZoom_);
        if (!conf.save(path)) {
            throw InitializationFailedException(
                fmt::format("Failed to update configuration in file: {}", path.string()));
        }
    }

    // Loaded after any rewrite, so a missing language file fails the start with the settings file
    // already saved.
    readLanguage(language);
}

void AppContext::readLanguage(int language) {
    int chosen = language;
    // A stored 4 means English, while 0, the value of a file without the key, asks the platform;
    // with 7 and no platform object, English is loaded.
    if (chosen == 4) {
        chosen = kLangEnglish;
    } else if (chosen < kLangFrench || chosen > kLangGerman) {
        // Without a platform object there is no preferred language to ask for.
        chosen = System::exists() ? System::singleton()->getLanguageFromSystem() : kLangEnglish;
    }
    const LanguageFile file = languageFileFor(chosen);
    // Holds the language really loaded, which can differ from the number asked for.
    language_ = file.language;

    try {
        // Only a missing file is caught here; the old language file is dropped as well, so
        // getMessage then answers "?".
        languageFile_ = std::make_unique<ConfigFile>(cx_utl::File::getCorvexDataFullPath(file.name),
                                                     "=", "#", "");
    } catch (const ConfigFile::file_not_found &) {
        languageFile_.reset();
        throw InitializationFailedException(
            fmt::format("Unable to load language file : {}", file.name));
    }
}

std::string AppContext::getMessage(const std::string &key) const {
    std::string out;
    getMessage(key, out);
    return out;
}

void AppContext::getMessage(const std::string &key, std::string &out) const {
    if (languageFile_ == nullptr || !languageFile_->keyExists(key)) {
        out.assign(1, kMissingText);
        return;
    }
    out = languageFile_->valueAs<std::string>(key);
}

// Each call reads the file again instead of reusing the one read at start-up, so settings written
// by earlier calls are kept.
template <typename Change> void AppContext::rewriteConf(Change change) {
    std::filesystem::path path;
    const bool exists = cx_utl::File::getCorvexConfFullPath(path);
    // With no path nothing is written, but the member set by the caller keeps its new value.
    if (path.empty()) {
        return;
    }
    cx_utl::CorvexConfig conf;
    // A file that is there but cannot be read must not be replaced by one
    // holding a single key: every other setting would be lost.
    if (!conf.load(path) && exists) {
        return;
    }
    change(conf);
    conf.save(path);
}

void AppContext::updateIntroFlag() {
    // Only the file changes: playIntro_ stays as read, so this run still loads the intro
    // resources.
    rewriteConf(
        [](cx_utl::CorvexConfig &conf) { conf.setBool(kSectionGame, kKeyPlayIntro, false); });
}

void AppContext::deactivateTestFlag() {
    rewriteConf(
        [](cx_utl::CorvexConfig &conf) { conf.setBool(kSectionGame, kKeyTestData, false); });
}

void AppContext::updateSoundVolume(int volume) {
    // Negative volumes are ignored and larger ones are clamped, so 200 is stored as 128.
    if (volume < 0) {
        return;
    }
    soundVolume_ = std::min(volume, kMaxVolume);
    rewriteConf([this](cx_utl::CorvexConfig &conf) {
        conf.setInt(kSectionGame, kKeySoundVolume, soundVolume_);
    });
}

void AppContext::updateMusicVolume(int volume) {
    if (volume < 0) {
        return;
    }
    musicVolume_ = std::min(volume, kMaxVolume);
    rewriteConf([this](cx_utl::CorvexConfig &conf) {
        conf.setInt(kSectionGame, kKeyMusicVolume, musicVolume_);
    });
}

void AppContext::updateSoundMuted(bool muted) {
    soundMuted_ = muted;
    rewriteConf([this](cx_utl::CorvexConfig &conf) {
        conf.setBool(kSectionGame, kKeySoundMuted, soundMuted_);
    });
}

void AppContext::updateMusicMuted(bool muted) {
    musicMuted_ = muted;
    rewriteConf([this](cx_utl::CorvexConfig &conf) {
        conf.setBool(kSectionGame, kKeyMusicMuted, musicMuted_);
    });
}

void AppContext::updateWindowSize(int width, int height) {
    if (width < 1 || height < 1) {
        return;
    }
    windowWidth_ = width;
    windowHeight_ = height;
    rewriteConf([this](cx_utl::CorvexConfig &conf) {
        conf.setInt(kSectionGame, kKeyWindowWidth, windowWidth_);
        conf.setInt(kSectionGame, kKeyWindowHeight, windowHeight_);
    });
}

void AppContext::updateMapZoom(double zoom) {
    // Unlike the value read at start-up, an out-of-range zoom here is clamped rather than
    // replaced; zero, negative or non-finite zooms are ignored.
    if (!std::isfinite(zoom) || zoom <= 0.0) {
        return;
    }
    mapZoom_ = std::clamp(zoom, kMinMapZoom, kMaxMapZoom);
    rewriteConf([this](cx_utl::CorvexConfig &conf) {
        conf.setDouble(kSectionGame, kKeyMapZoom, mapZoom_);
    });
}

} // namespace cx_eng
