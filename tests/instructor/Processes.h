#pragma once
// Programs run as child processes for the end-to-end tests: their output in files, their
// end awaited against a deadline, and every one still running killed when it goes.

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace e2e {

class Process {
public:
    // Starts argv[0] with the given arguments and extra environment, standard input from
    // /dev/null, standard output and error into the two files.
    Process(std::vector<std::string> argv, const std::map<std::string, std::string>& env, const std::string& out,
            const std::string& err) {
        m_started = std::chrono::steady_clock::now();
        m_pid = ::fork();
        if (m_pid != 0) return;
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() {
        Kill(SIGKILL);
        Wait(5);
    }

    void Kill(int signal) {
        if (m_pid > 0 && !m_status) ::kill(m_pid, signal);
    }
    // The exit status once it has ended (-1 for a signal), or nothing after `seconds`.
    std::optional<int> Wait(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!m_status && m_pid > 0) {
            int raw = 0;
            const pid_t r = ::waitpid(m_pid, &raw, WNOHANG);
            if (r == m_pid) {
                m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() >= end) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return m_status;
    }
    // Seconds from the start of this process to `when`.
    double SinceStart(std::chrono::steady_clock::time_point when) const {
        return std::chrono::duration<double>(when - m_started).count();
    }
    std::chrono::steady_clock::time_point started() const { return m_started; }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
    std::chrono::steady_clock::time_point m_started;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every complete JSON line of the file (a line still being written is left out).
inline std::vector<nlohmann::json> ReadEvents(const std::string& path) {
    std::vector<nlohmann::json> out;
    std::istringstream lines(ReadFile(path));
    std::string line;
    while (std::getline(lines, line)) {
        if (lines.eof()) break; // no line break yet: not complete
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_discarded()) out.push_back(std::move(j));
    }
    return out;
}

// Waits up to five seconds for `text` to appear in the file; whether it did.
inline bool WaitForText(const std::string& path, const std::string& text) {
    for (int i = 0; i < 500; ++i) {
        if (ReadFile(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadFile(path).find(text) != std::string::npos;
}

// A UDP port free at the moment of asking.
inline std::uint16_t FreeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0;
    ::close(fd);
    return ok ? ntohs(sa.sin_port) : 0;
}

} // namespace e2e
