// How late a byte written to a pseudo-terminal reaches the other end, against the same through a
// plain pipe: the line benchmarks' emulator sits behind a pty, and whatever the pty (or the
// computer's scheduling) delays, the emulator's wire model starts late and counts as slip.
//
// A writer thread writes one byte per character time to absolute deadlines, stamping each
// write; a reader thread waits in poll() and stamps each byte as it reads it. Both run at
// real-time priority where the process may have it (the writer at the sender's 10, the reader
// at the emulator's 30), so what is left is the kernel's own delivery and the machine's.
//
//   build/bench/delivery_latency_bench [--char-us 520.8] [--seconds 20] [--path pty|pipe|both]
//
// Run it quiet and under `stress-ng --cpu $(nproc)`, with and without the pty's kernel workers
// at real-time priority (bench/line_bench_common.sh raises them).
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::int64_t now_ns() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool real_time(int priority) {
    sched_param param{};
    param.sched_priority = priority;
    return ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0;
}

struct Channel {
    int write_fd = -1;
    int read_fd = -1;
};

Channel open_pty() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {};
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) return {};
    for (const int fd : {master, slave}) {
        termios tio{};
        ::tcgetattr(fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    // The sender writes the slave, as perfora-cli writes the port; the emulator reads the master.
    return {slave, master};
}

Channel open_pipe() {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    return {fds[1], fds[0]};
}

struct Result {
    std::vector<std::int64_t> delays;  // ns from each write to its read
    int longest_burst = 0;             // bytes taken by one read, at most
    bool writer_real_time = false;
    bool reader_real_time = false;
};

Result measure(const Channel& channel, std::int64_t character_ns, std::size_t count) {
    Result result;
    std::vector<std::int64_t> written(count), read_at(count);
    std::thread reader([&] {
        result.reader_real_time = real_time(30);
        std::size_t got = 0;
        char chunk[4096];
        while (got < count) {
            pollfd watch{channel.read_fd, POLLIN, 0};
            if (::poll(&watch, 1, 2000) <= 0) break;
            const ssize_t n = ::read(channel.read_fd, chunk, sizeof chunk);
            if (n <= 0) break;
            const std::int64_t at = now_ns();
            result.longest_burst = std::max(result.longest_burst, static_cast<int>(n));
            for (ssize_t i = 0; i < n && got < count; ++i)
                read_at[got++] = at;
        }
        read_at.resize(got);
    });
    std::thread writer([&] {
        result.writer_real_time = real_time(10);
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        const std::int64_t start = now_ns() + 2'000'000;
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t due = start + static_cast<std::int64_t>(i) * character_ns;
            timespec at{static_cast<time_t>(due / 1'000'000'000), static_cast<long>(due % 1'000'000'000)};
            while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
            }
            written[i] = now_ns();
            const char byte = 'N';
            if (::write(channel.write_fd, &byte, 1) != 1) {
                written.resize(i);
                break;
            }
        }
    });
    writer.join();
    reader.join();
    const std::size_t n = std::min(written.size(), read_at.size());
    result.delays.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        result.delays[i] = read_at[i] - written[i];
    return result;
}

void report(const char* path, Result result, std::int64_t character_ns) {
    auto& d = result.delays;
    if (d.empty()) {
        std::printf("%-4s nothing arrived\n", path);
        return;
    }
    std::sort(d.begin(), d.end());
    const auto at = [&](double share) {
        return d[std::min(d.size() - 1, static_cast<std::size_t>(share * static_cast<double>(d.size())))] / 1e3;
    };
    const auto over = [&](std::int64_t ns) {
        return d.end() - std::upper_bound(d.begin(), d.end(), ns);
    };
    std::printf(
        "%-4s %zu bytes, one per %.1f us (writer %s, reader %s): delay us p50 %.0f p99 %.0f "
        "p99.99 %.0f max %.0f; over 1 ms %td, 2 ms %td, 4 ms %td; longest burst %d\n",
        path, d.size(), static_cast<double>(character_ns) / 1e3,
        result.writer_real_time ? "real-time" : "ordinary",
        result.reader_real_time ? "real-time" : "ordinary", at(0.5), at(0.99), at(0.9999),
        static_cast<double>(d.back()) / 1e3, over(1'000'000), over(2'000'000), over(4'000'000),
        result.longest_burst);
}

}  // namespace

int main(int argc, char** argv) {
    double character_us = 520.8;  // 19200 baud, 10 bits a character
    double seconds = 20;
    std::string path = "both";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--char-us") {
            character_us = std::atof(argv[i + 1]);
        } else if (name == "--seconds") {
            seconds = std::atof(argv[i + 1]);
        } else if (name == "--path") {
            path = argv[i + 1];
        } else {
            std::fprintf(stderr, "usage: %s [--char-us US] [--seconds S] [--path pty|pipe|both]\n", argv[0]);
            return 2;
        }
    }
    if (character_us < 10 || character_us > 1e6 || seconds <= 0 || seconds > 3600) {
        std::fprintf(stderr, "--char-us takes 10 to 1000000, --seconds up to 3600\n");
        return 2;
    }
    const auto character_ns = static_cast<std::int64_t>(character_us * 1e3);
    const auto count = static_cast<std::size_t>(seconds * 1e9 / static_cast<double>(character_ns));
    for (const char* kind : {"pty", "pipe"}) {
        if (path != "both" && path != kind) continue;
        const Channel channel = std::strcmp(kind, "pty") == 0 ? open_pty() : open_pipe();
        if (channel.write_fd < 0) {
            std::fprintf(stderr, "cannot open a %s: %s\n", kind, std::strerror(errno));
            return 1;
        }
        report(kind, measure(channel, character_ns, count), character_ns);
        ::close(channel.write_fd);
        ::close(channel.read_fd);
    }
    return 0;
}
