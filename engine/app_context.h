#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/initialization_failed_exception.h"
#include "utils/singleton.h"

class ConfigFile;

namespace cx_eng {

// The process-wide settings context: reads (and creates or completes)
// "corvex.conf", applies the folders found there, loads the language file, and
// holds the current value of every setting. Each change made through an
// update operation is written to "corvex.conf" at once; nothing is saved at
// shut-down. Created once by the application frame, first of its services.
class AppContext : public Singleton<AppContext> {
  public:
    // Languages of `language`.
    static constexpr int kLangEnglish = 0;
    static constexpr int kLangFrench = 1;
    static constexpr int kLangItalian = 2;
    static constexpr int kLangGerman = 3;

    static constexpr int kMaxVolume = 128;
    static constexpr uint32_t kDefaultClickTime = 80;
    static constexpr int kDefaultVolume = 100;
    static constexpr double kDefaultMenuAnimationSpeed = 1.5;
    static constexpr double kDefaultMapZoom = 1.0;

    // Section and key names of "corvex.conf".
    static constexpr const char *kSectionGame = "Game";
    static constexpr const char *kSectionPaths = "Paths";
    static constexpr const char *kKeyPlayIntro = "play_intro";
    static constexpr const char *kKeyTestData = "test_data";
    static constexpr const char *kKeySoundVolume = "sound_volume";
    static constexpr const char *kKeyMusicVolume = "music_volume";
    static constexpr const char *kKeySoundMuted = "sound_muted";
    static constexpr const char *kKeyMusicMuted = "music_muted";
    static constexpr const char *kKeyLanguage = "language";
    static constexpr const char *kKeyTimeForClick = "time_for_click";
    static constexpr const char *kKeyMenuAnimationSpeed = "menu_animation_speed";
    static constexpr const char *kKeyWindowWidth = "window_width";
    static constexpr const char *kKeyWindowHeight = "window_height";
    static constexpr const char *kKeyMapZoom = "map_zoom";
    static constexpr const char *kKeySaveDataDir = "save_data_dir";
    static constexpr const char *kKeyDataDir = "data_dir";
    static constexpr const char *kKeyDataSignature = "data_signature";

    AppContext();
    ~AppContext() override;

    // Whether the context has been made, without the "uninitialized" message
    // that singleton() prints.
    static bool exists() { return singleton_ != nullptr; }

    // Searches the engine data folder, then readOrCreateCorvexConf(folder).
    void readConfiguration(const std::string &folder);
    // `folder` is the command line's configuration folder, or empty for the
    // default one. Throws InitializationFailedException.
    void readOrCreateCorvexConf(const std::string &folder);
    // 1 French, 2 Italian, 3 German, 4 English, anything else the platform's
    // language. Throws InitializationFailedException.
    void readLanguage(int language);

    // The text of a language key; "?" when it is missing or no language is loaded.
    std::string getMessage(const std::string &key) const;
    void getMessage(const std::string &key, std::string &out) const;

    void updateIntroFlag();
    void deactivateTestFlag();
    void updateSoundVolume(int volume);
    void updateMusicVolume(int volume);
    void updateSoundMuted(bool muted);
    void updateMusicMuted(bool muted);
    void updateWindowSize(int width, int height);
    void updateMapZoom(double zoom);

    // The current values, read by their users.
    bool playIntro() const { return playIntro_; }
    uint32_t timeForClick() const { return timeForClick_; }
    bool testData() const { return testData_; }
    // 0 English, 1 French, 2 Italian, 3 German.
    int language() const { return language_; }
    int soundVolume() const { return soundVolume_; }
    int musicVolume() const { return musicVolume_; }
    bool soundMuted() const { return soundMuted_; }
    bool musicMuted() const { return musicMuted_; }
    double menuAnimationSpeed() const { return menuAnimationSpeed_; }
    // Run-time only; never stored in the file. The platform's
    // setAllowPausePanning writes it.
    bool allowPausePanning() const { return allowPausePanning_; }
    void setAllowPausePanning(bool allow) { allowPausePanning_ = allow; }
    // 0 when not set.
    int windowWidth() const { return windowWidth_; }
    int windowHeight() const { return windowHeight_; }
    double mapZoom() const { return mapZoom_; }
    const std::string &dataSignature() const { return dataSignature_; }
    // The data-set folder's signature once the folder has been checked or changed.
    void setDataSignature(const std::string &signature) { dataSignature_ = signature; }

  private:
    // Loads "corvex.conf" afresh, lets `change` set keys of it, and saves it.
    template <typename Change> void rewriteConf(Change change);

    bool playIntro_ = true;
    uint32_t timeForClick_ = kDefaultClickTime;
    bool testData_ = true;
    std::unique_ptr<ConfigFile> languageFile_;
    int language_ = kLangEnglish;
    int soundVolume_ = kDefaultVolume;
    int musicVolume_ = kDefaultVolume;
    bool soundMuted_ = false;
    bool musicMuted_ = false;
    double menuAnimationSpeed_ = kDefaultMenuAnimationSpeed;
    bool allowPausePanning_ = false;
    int windowWidth_ = 0;
    int windowHeight_ = 0;
    double mapZoom_ = kDefaultMapZoom;
    std::string dataSignature_;
};

} // namespace cx_eng
