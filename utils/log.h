#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Process-wide log file with a category mask. Only the game thread logs.
class Log {
  public:
    static constexpr uint64_t k_FLG_NONE = 0;
    static constexpr uint64_t k_FLG_INFO = 0x1;
    static constexpr uint64_t k_FLG_UI = 0x2;
    static constexpr uint64_t k_FLG_GFX = 0x4;
    static constexpr uint64_t k_FLG_MEM = 0x8;
    static constexpr uint64_t k_FLG_IO = 0x10;
    static constexpr uint64_t k_FLG_GAME = 0x20;
    static constexpr uint64_t k_FLG_SND = 0x40;
    static constexpr uint64_t k_FLG_ALL = 0xFFFFFFFF;

    static bool initialize(std::string maskText, const char *path);
    static bool canLog(uint64_t category);
    static void logHeader(uint64_t category, const char *className, const char *functionName,
                          const char *level);
    static void logMessage(const char *format, ...) __attribute__((format(printf, 1, 2)));
    static void close();
    static uint64_t maskFromString(std::string text);
    static const char *typeToStr(uint64_t category);

    // The error idiom in one place: a log entry with level ERROR, and the same
    // text on standard output after "ERROR: ".
    static void error(uint64_t category, const char *className, const char *functionName,
                      const std::string &message);
    // The same for information lines ("INFO " in the log, "INFO : " on standard output).
    static void info(uint64_t category, const char *className, const char *functionName,
                     const std::string &message);
    // A mistake the program goes on past: "WARN " in the log, and the same
    // text on standard error after "WARNING: ", where a player looks for it.
    static void warning(uint64_t category, const char *className, const char *functionName,
                        const std::string &message);

    // While one lives, messages go to the log file only: for a
    // caller that says the reason itself, once, in its own words.
    class QuietConsole {
      public:
        QuietConsole() { ++quietDepth_; }
        ~QuietConsole() { --quietDepth_; }
        QuietConsole(const QuietConsole &) = delete;
        QuietConsole &operator=(const QuietConsole &) = delete;
    };

    static uint64_t mask() { return logMask_; }
    static void setMask(uint64_t mask) { logMask_ = mask; }
    static bool isOpen() { return logfile_ != nullptr; }

  private:
    // Where a console line goes: nowhere while a QuietConsole lives.
    static FILE *consoleFor(FILE *stream);

    static uint64_t logMask_;
    static FILE *logfile_;
    static int quietDepth_;
};
