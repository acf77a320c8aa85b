/*
 * Implements the process-wide Log, whose category mask and log file live in static members set by
 * initialize and released by close. Each message goes through report. report writes a header and
 * the text to the file when canLog allows. Separately, it writes a prefixed line to a console
 * stream unless a QuietConsole is alive.
 */
#include "utils/log.h"

#include <cstdarg>
#include <string_view>

uint64_t Log::logMask_ = Log::k_FLG_ALL;
FILE *Log::logfile_ = nullptr;
int Log::quietDepth_ = 0;

namespace {

struct MaskWord {
    std::string_view word;
    uint64_t flag;
};

constexpr MaskWord kMaskWords[] = {
    {"INFO", Log::k_FLG_INFO}, {"UI", Log::k_FLG_UI},     {"GFX", Log::k_FLG_GFX},
    {"MEM", Log::k_FLG_MEM},   {"GAME", Log::k_FLG_GAME}, {"IO", Log::k_FLG_IO},
    {"SND", Log::k_FLG_SND},
};

} // namespace

// Parses colon-separated category words into a mask; unknown words and empty pieces add nothing.
// For example, "IO:GFX" gives 0x10 | 0x4 = 0x14, "IO:" gives 0x10, and "NONE" gives 0.
uint64_t Log::maskFromString(std::string text) {
    if (text.empty()) {
        return k_FLG_ALL;
    }
    uint64_t mask = 0;
    size_t start = 0;
    // The <= lets the piece after the last colon be read; start then passes the size and the loop
    // ends.
    while (start <= text.size()) {
        size_t end = text.find(':', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view word(text.data() + start, end - start);
        if (word == "ALL") {
            // ALL overrides everything, before and after it.
            return k_FLG_ALL;
        }
        for (const MaskWord &w : kMaskWords) {
            if (word == w.word) {
                mask |= w.flag;
            }
        }
        start = end + 1;
    }
    return mask;
}

bool Log::initialize(std::string maskText, const char *path) {
    logMask_ = maskFromString(std::move(maskText));
    // A mask of 0 opens no file and still returns true, so every later canLog call returns false.
    if (logMask_ == 0) {
        return true;
    }
    logfile_ = std::fopen(path, "w");
    if (logfile_ == nullptr) {
        std::fputs("Failed to open log file\n", stderr);
        std::fflush(stderr);
        return false;
    }
    std::fputs("---- Starts logging ----\n", logfile_);
    std::fflush(logfile_);
    return true;
}

bool Log::canLog(uint64_t category) {
    // Both conditions are needed: a matching mask alone logs nothing before initialize or after
    // close.
    return logfile_ != nullptr && (logMask_ & category) != 0;
}

const char *Log::typeToStr(uint64_t category) {
    // Only single flags get a name; a combined mask such as 0x14 gives "UNKWN". Every label is
    // five characters wide so the columns line up.
    switch (category) {
    case k_FLG_INFO:
        return "INFOS";
    case k_FLG_UI:
        return "UI   ";
    case k_FLG_GFX:
        return "GFX  ";
    case k_FLG_MEM:
        return "MEMRY";
    case k_FLG_IO:
        return "IO   ";
    case k_FLG_GAME:
        return "GAME ";
    case k_FLG_SND:
        return "SOUND";
    default:
        return "UNKWN";
    }
}

void Log::logHeader(uint64_t category, const char *className, const char *functionName,
                    const char *level) {
    if (logfile_ == nullptr) {
        return;
    }
    std::fprintf(logfile_, "[%s] [%s] [%s] [%s]: ", level, typeToStr(category), className,
                 functionName);
    // Every write is flushed so the log stays complete if the process dies.
    std::fflush(logfile_);
}

void Log::logMessage(const char *format, ...) {
    if (logfile_ == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(logfile_, format, args);
    va_end(args);
    // Messages are passed without a newline; it is added here, after the text.
    std::fputc('\n', logfile_);
    std::fflush(logfile_);
}

void Log::close() {
    if (logfile_ == nullptr) {
        return;
    }
    std::fputs("---- End of logging. ----\n", logfile_);
    std::fflush(logfile_);
    std::fclose(logfile_);
    // Clearing the pointer makes close safe to call twice and turns later log calls into no-ops.
    logfile_ = nullptr;
}

namespace {

// The console line goes to `stream`, or nowhere when it is null.
void report(uint64_t category, const char *className, const char *functionName, const char *level,
            FILE *stream, const char *prefix, const std::string &message) {
    // The file line and the console line are independent: a message still reaches the console when
    // the log is closed or masked out.
    if (Log::canLog(category)) {
        Log::logHeader(category, className, functionName, level);
        Log::logMessage("%s", message.c_str());
    }
    if (stream != nullptr) {
        std::fprintf(stream, "%s%s\n", prefix, message.c_str());
        std::fflush(stream);
    }
}

} // namespace

FILE *Log::consoleFor(FILE *stream) {
    // quietDepth_ counts nested QuietConsole objects, so the console comes back only when the
    // outermost one is destroyed.
    return quietDepth_ > 0 ? nullptr : stream;
}

void Log::error(uint64_t category, const char *className, const char *functionName,
                const std::string &message) {
    report(category, className, functionName, "ERROR", consoleFor(stdout), "ERROR: ", message);
}

void Log::info(uint64_t category, const char *className, const char *functionName,
               const std::string &message) {
    report(category, className, functionName, "INFO ", consoleFor(stdout), "INFO : ", message);
}

void Log::warning(uint64_t category, const char *className, const char *functionName,
                  const std::string &message) {
    report(category, className, functionName, "WARN ", consoleFor(stderr), "WARNING: ", message);
}
