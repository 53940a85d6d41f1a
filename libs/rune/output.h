#pragma once
// Where print!, println! and dbg! write. The host supplies the sink; a VM without one
// discards the output.
#include <mutex>
#include <string>
#include <string_view>

namespace rune {

class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual void write(std::string_view text) = 0;
};

// A mutex-guarded byte buffer that the host drains between calls.
class OutputBuffer : public OutputSink {
public:
    void write(std::string_view text) override {
        std::lock_guard lock(mutex_);
        buffer_ += text;
    }
    std::string take() {
        std::lock_guard lock(mutex_);
        return std::exchange(buffer_, {});
    }

private:
    std::mutex mutex_;
    std::string buffer_;
};

}  // namespace rune
