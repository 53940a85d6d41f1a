#include "sys/log.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "base/files.h"
#include "base/text.h"

namespace sys {
namespace {

// What one run writes to the file at most, the last line included: a mod that prints on every
// frame would otherwise fill the disk.
constexpr size_t kLogFileLimit = size_t(16) << 20;
constexpr std::string_view kLogFileFullLine =
    "[log] morvic.log holds at most 16 MiB of a run: the lines after this one are left out of it "
    "(the console and the log overlay still show them)\n";

struct AppLog {
    std::mutex mutex;
    std::FILE* file = nullptr;
    size_t file_room = 0;  // what the file may still take in this run
    std::deque<LogLine> recent;
    std::vector<Problem> problem_list;

    // Called with the mutex held. Lines go out one by one so the console, the file and the
    // ring always agree on the order, whichever thread logged them.
    void append(bool is_error, std::string_view text) {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            const bool has_break = end != std::string_view::npos;
            if (!has_break) end = text.size();
            std::string_view line = text.substr(start, end - start);
            if (has_break && !line.empty() && line.back() == '\r') line.remove_suffix(1);
            write_line(is_error, line);
            start = has_break ? end + 1 : end;
        }
    }

    void write_line(bool is_error, std::string_view line) {
        std::FILE* console = is_error ? stderr : stdout;
        std::fwrite(line.data(), 1, line.size(), console);
        std::fputc('\n', console);
        std::fflush(console);
        if (file) write_to_file(is_error, line);
        if (recent.size() == kRecentLogLines) recent.pop_front();
        recent.push_back(LogLine{is_error, std::string(line)});
    }

    // Unbuffered: the file holds every line logged before the process ends, however it ends. A
    // line that would leave no room for the line that says the file is full is that line instead.
    void write_to_file(bool is_error, std::string_view line) {
        if (file_room == 0) return;
        std::string out = fmt::format("{}{}\n", is_error ? "ERROR " : "", line);
        const bool fills = out.size() + kLogFileFullLine.size() > file_room;
        if (fills) out = kLogFileFullLine;
        std::fwrite(out.data(), 1, out.size(), file);
        std::fflush(file);
        file_room = fills ? 0 : file_room - out.size();
    }
};

AppLog& the_log() {
    static AppLog log;
    return log;
}

}  // namespace

base::Status open_log_file(const std::filesystem::path& path) {
    AppLog& log = the_log();
    std::lock_guard lock(log.mutex);
    if (log.file) std::fclose(log.file);
    log.file = nullptr;
    // Not inherited, so that a program this one starts never writes to it. Opened without
    // truncating, so that a FIFO or device found there is left as it was; O_NONBLOCK, so that a
    // FIFO without a reader fails instead of waiting.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    const auto failure = [&](std::string_view reason) {
        return base::fail(fmt::format("Could not write {}: {}", base::path_to_utf8(path), reason));
    };
    if (fd < 0) return failure(std::strerror(errno));
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!regular || ::ftruncate(fd, 0) != 0 || !(log.file = ::fdopen(fd, "wb"))) {
        const int error = errno;
        ::close(fd);
        return failure(regular ? std::strerror(error) : "not a regular file");
    }
    std::setvbuf(log.file, nullptr, _IONBF, 0);
    log.file_room = kLogFileLimit;
    return {};
}

void log_info(std::string_view text) {
    AppLog& log = the_log();
    std::lock_guard lock(log.mutex);
    log.append(false, text);
}

std::string log_name(std::string_view name) {
    const std::string valid = base::to_valid_utf8(name);
    std::string out;
    out.reserve(valid.size());
    for (size_t pos = 0; pos < valid.size();) {
        const size_t start = pos;
        const char32_t c = base::decode_utf8(valid, pos);
        // Besides controls, separators and direction overrides: what draws as nothing (soft
        // hyphens, zero-width characters, direction marks, word joiners, byte order marks),
        // so that two texts that print alike are alike.
        const bool hidden = c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0xad || c == 0x61c ||
                            (c >= 0x200b && c <= 0x200f) || c == 0x2028 || c == 0x2029 ||
                            (c >= 0x202a && c <= 0x202e) || (c >= 0x2060 && c <= 0x2064) ||
                            (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
        if (!hidden) out.append(valid, start, pos - start);
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
    }
    return out;
}

void log_problem(std::string_view tag, std::string_view message) {
    const std::string valid = base::to_valid_utf8(message);
    const std::string trimmed(base::trim_unicode_end(valid));
    const std::string shown_tag = log_name(tag);
    AppLog& log = the_log();
    std::lock_guard lock(log.mutex);
    log.append(true, fmt::format("[{}] {}", shown_tag, trimmed));
    for (Problem& problem : log.problem_list) {
        if (problem.tag == tag) {
            problem.message = trimmed;
            return;
        }
    }
    log.problem_list.push_back(Problem{std::string(tag), trimmed});
}

void clear_problem(std::string_view tag) {
    AppLog& log = the_log();
    std::lock_guard lock(log.mutex);
    std::erase_if(log.problem_list, [&](const Problem& p) { return p.tag == tag; });
}

void log_outcome(std::string_view tag, const base::Status& status) {
    if (status) clear_problem(tag);
    else log_problem(tag, status.error());
}

std::vector<Problem> problems() {
    AppLog& log = the_log();
    std::lock_guard lock(log.mutex);
    return log.problem_list;
}

size_t problem_count() {
    AppLog& log = the_log();
    std::lock_guard lock(log.mutex);
    return log.problem_list.size();
}

std::vector<LogLine> recent_log_lines(size_t count) {
    AppLog& log = the_log();
    std::lock_guard lock(log.mutex);
    const size_t n = std::min(count, log.recent.size());
    return {log.recent.end() - static_cast<std::ptrdiff_t>(n), log.recent.end()};
}

}  // namespace sys
