/*
 * Runs a Python WebSocket server as a child process and talks to it over two pipes. The
 * constructor forks, starts the script and waits for the line that reports its port, from which
 * url() then builds addresses. Output is read through ReadLine, which keeps unread bytes in
 * m_pending between calls. Stop ends and reaps the child, and both the destructor and a failed
 * start go through it.
 */
#include "tests/net/WsTestServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace skiff::testing {

std::string SourcePath(const std::string& relative) {
    const char* root = std::getenv("SKIFF_SOURCE_DIR");
    return std::string(root ? root : SKIFF_TEST_SOURCE_DIR) + "/" + relative;
}

std::string ToHex(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        // High half first, so 0x0f gives "0f" and each byte takes two digits.
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

WsTestServer::WsTestServer(const std::vector<std::string>& steps, const std::vector<std::string>& options) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> args = {"/usr/bin/python3", SourcePath("tests/net/ws_server.py")};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), steps.begin(), steps.end());
    m_pid = fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        // The pipe ends were opened close-on-exec; the copies dup2 makes on 0 and 1 are not, so
        // only these survive execv.
        dup2(in[0], 0);
        dup2(out[1], 1);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    m_stdin = in[1];
    m_stdout = out[0];
    std::string first = ReadLine(std::chrono::seconds(20));
    if (first.rfind("PORT ", 0) != 0) {
        // The destructor does not run for a constructor that throws, so the child is reaped here.
        Stop();
        throw std::runtime_error("the Python WebSocket server did not start (python3-websockets installed?): '" +
                                 first + "'");
    }
    // "PORT 8123" gives 8123; the prefix is five characters long.
    m_port = std::stoi(first.substr(5));
}

WsTestServer::~WsTestServer() { Stop(); }

std::string WsTestServer::url(const std::string& scheme, const std::string& host) const {
    return scheme + "://" + host + ":" + std::to_string(m_port) + "/";
}

// Returns one line without its newline, or "" on timeout, end of output or a read error. One read
// may bring several lines; the rest stay in m_pending for the next call.
std::string WsTestServer::ReadLine(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        auto newline = m_pending.find('\n');
        if (newline != std::string::npos) {
            std::string line = m_pending.substr(0, newline);
            m_pending.erase(0, newline + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_stdout < 0) return "";
        pollfd p{m_stdout, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the deadline decides.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(m_stdout, buffer, sizeof buffer);
        if (n <= 0) return "";
        m_pending.append(buffer, static_cast<std::size_t>(n));
    }
}

// Can be called again: closed descriptors and the reaped pid are set to -1 and skipped.
void WsTestServer::Stop() {
    if (m_stdin >= 0) close(m_stdin);
    m_stdin = -1;
    if (m_pid > 0) {
        // Closing stdin asks it to end; a server stuck elsewhere gets TERM, then KILL.
        int status = 0;
        bool exited = false;
        // At 10 ms a turn, TERM goes out after about 0.5 s and KILL after about 1.5 s; past 2 s
        // the wait blocks.
        for (int i = 0; i < 200 && !exited; ++i) {
            exited = waitpid(m_pid, &status, WNOHANG) == m_pid;
            if (!exited) {
                if (i == 50) kill(m_pid, SIGTERM);
                if (i == 150) kill(m_pid, SIGKILL);
                pollfd none{-1, 0, 0};
                poll(&none, 0, 10);  // waits for the child process to exit, not for a frame
            }
        }
        if (!exited) waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    if (m_stdout >= 0) close(m_stdout);
    m_stdout = -1;
}

}  // namespace skiff::testing
